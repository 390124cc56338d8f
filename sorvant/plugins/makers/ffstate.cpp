#include "sorvant/plugins/makers/ffstate.hpp"

#include <array>
#include <vector>

#include "sorvant/plugins/revpredict.hpp"

namespace ffstate {

namespace {

Bytes meta_mark(const std::string& code) { return code + std::string("\x03\x00\x00\x00", 4); }

// The teacher's head, document, metadata and end.
std::array<Bytes, 4> pt_parts(BytesView st, const std::string& code) {
    const std::size_t b = st.find("FFBS");
    const std::size_t m = b == BytesView::npos ? b : st.find(meta_mark(code), b);
    const std::size_t e = st.rfind("FFEx");
    if (b == BytesView::npos || m == BytesView::npos || e == BytesView::npos)
        throw Invalid("the teacher's state is not FFBS, " + code + " metadata and FFEx");
    if (!(b < m && m < e)) throw Invalid("the teacher's state is out of order");
    return {Bytes(st.substr(0, b)), Bytes(st.substr(b, m - b)), Bytes(st.substr(m, e - m)), Bytes(st.substr(e))};
}

// REAPER's document and metadata.
std::array<Bytes, 2> rp_parts(BytesView ch, const std::string& code) {
    const std::size_t b = ch.find("FFBS");
    const std::size_t p = b == BytesView::npos ? b : ch.find("FFpr", b);
    const std::size_t m = p == BytesView::npos ? p : ch.find(meta_mark(code), p);
    const std::size_t e = ch.rfind("FFed");
    if (b == BytesView::npos || p == BytesView::npos || m == BytesView::npos || e == BytesView::npos)
        throw Invalid("REAPER's state is not FFBS, FFpr, " + code + " metadata and FFed");
    if (!(b < p && p < m && m < e)) throw Invalid("REAPER's state is out of order");
    return {Bytes(ch.substr(b, p - b)), Bytes(ch.substr(m, e - m))};
}

}  // namespace

Bytes ff_state(BytesView chunk, BytesView teacher_state, const std::string& sig) {
    const auto it = SIGS.find(sig);
    if (it == SIGS.end()) throw Invalid("not one of FabFilter's newer plug-ins: " + sig);
    const auto [head, doc, meta, end] = pt_parts(teacher_state, it->second);
    const auto [body, rmeta] = rp_parts(chunk, it->second);
    const std::uint64_t old_middle = doc.size() + meta.size();
    const std::uint64_t new_middle = body.size() + rmeta.size();
    const std::uint64_t new_total = head.size() + new_middle + end.size();
    return revpredict::relength(head, 0, {old_middle, teacher_state.size()}, {new_middle, new_total}) + body + rmeta + end;
}

}  // namespace ffstate
