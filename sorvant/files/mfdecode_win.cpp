// The piece source on Windows: Media Foundation's source reader, brought up once a run, the
// movie's first audio stream alone handed out as 32-bit float PCM at its own rate and channel
// count with 100 ns time stamps.
#ifdef _WIN32
#include "sorvant/files/mfdecode.hpp"

#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <propvarutil.h>

#include <map>

#include "common/text.hpp"

namespace mfdecode {

namespace {

using common::cfmt;

// Turns a failed HRESULT into a ValueError that names the call and shows the code in hex. FAILED
// looks only at the sign bit, so success codes other than S_OK pass.
void ok(HRESULT hr, const char* what) {
    if (FAILED(hr))
        throw ValueError(cfmt("Windows Media Foundation: %s failed (0x%08lx)", what, static_cast<unsigned long>(hr)));
}

// Owns one COM reference and releases it at the end of its scope, also when ok() throws halfway.
// It must not be copied, as both copies would release the same reference. put() overwrites p
// without releasing it, so each object is filled once.
template <class T>
struct Held {
    T* p = nullptr;
    ~Held() {
        if (p) p->Release();
    }
    T** put() { return &p; }
    T* operator->() const { return p; }
};

std::uint32_t u32(IMFAttributes* a, const GUID& key) {
    UINT32 v = 0;
    ok(a->GetUINT32(key, &v), "GetUINT32");
    return v;
}

// Looks up the format tag that setup() takes from the first field of the subtype GUID; a tag not
// in the table is spelled out, so 0x1234 gives "format 0x1234".
std::string codec_of(DWORD tag) {
    static const std::map<DWORD, const char*> CODECS = {
        {0x1610, "AAC"}, {0x0001, "PCM"},  {0x0003, "float PCM"}, {0x0055, "MP3"},  {0x0050, "MPEG audio"},
        {0x2000, "AC-3"}, {0x6C61, "ALAC"}, {0xF1AC, "FLAC"},     {0x704F, "Opus"}, {0x0161, "WMA"}};
    auto it = CODECS.find(tag);
    return it != CODECS.end() ? it->second : cfmt("format 0x%lx", static_cast<unsigned long>(tag));
}

class MfSource final : public Source {
public:
    explicit MfSource(const std::string& path) {
        // The length -1 makes the count n include the closing zero, so the second call fills the
        // buffer to its last element.
        const int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), n);
        const HRESULT hr = MFCreateSourceReaderFromURL(wide.c_str(), nullptr, rd_.put());
        if (FAILED(hr))
            throw ValueError(cfmt("Windows Media Foundation does not open it (0x%08lx)", static_cast<unsigned long>(hr)));
    }

    Setup setup() override {
        // Every stream is switched off before the audio is switched on, so that the reader does
        // not deliver or queue pictures nobody asks for.
        ok(rd_->SetStreamSelection(MF_SOURCE_READER_ALL_STREAMS, FALSE), "SetStreamSelection");
        if (FAILED(rd_->SetStreamSelection(MF_SOURCE_READER_FIRST_AUDIO_STREAM, TRUE)))
            throw ValueError("the video holds no audio Windows Media Foundation reads");
        Setup s;
        s.codec = "?";
        {
            // The native type gives the codec's name only. A failure here is not an error and
            // leaves "?" in place.
            Held<IMFMediaType> native;
            if (SUCCEEDED(rd_->GetNativeMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, 0, native.put()))) {
                GUID sub{};
                if (SUCCEEDED(native->GetGUID(MF_MT_SUBTYPE, &sub))) s.codec = codec_of(sub.Data1);
            }
        }
        {
            // Only the major type and subtype are set. Rate and channel count stay open for the
            // reader to fill in from the stream, and are read back below.
            Held<IMFMediaType> want;
            ok(MFCreateMediaType(want.put()), "MFCreateMediaType");
            ok(want->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio), "SetGUID");
            ok(want->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_Float), "SetGUID");
            const HRESULT hr = rd_->SetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, nullptr, want.p);
            if (FAILED(hr))
                throw ValueError(cfmt("Windows Media Foundation has no decoder for the video's audio (0x%08lx)",
                                      static_cast<unsigned long>(hr)));
        }
        Held<IMFMediaType> cur;
        ok(rd_->GetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, cur.put()), "GetCurrentMediaType");
        s.channels = u32(cur.p, MF_MT_AUDIO_NUM_CHANNELS);
        s.rate = u32(cur.p, MF_MT_AUDIO_SAMPLES_PER_SECOND);
        const std::uint32_t bits = u32(cur.p, MF_MT_AUDIO_BITS_PER_SAMPLE);
        // The caller gets the bytes as 32-bit floats, so another width, or a zero channel count or
        // rate, must end here.
        if (bits != 32 || s.channels < 1 || s.rate < 1)
            throw ValueError(cfmt("Windows Media Foundation hands out the sound as %u channel(s) of %u bits at %u Hz",
                                  s.channels, bits, s.rate));
        return s;
    }

    std::optional<std::int64_t> duration() override {
        PROPVARIANT v;
        PropVariantInit(&v);
        std::optional<std::int64_t> d;
        // Both accepted variant types keep their 64 bits in the same union, so uhVal serves for
        // either. The value is in 100 ns units: 100000000 is 10 s.
        if (SUCCEEDED(rd_->GetPresentationAttribute(MF_SOURCE_READER_MEDIASOURCE, MF_PD_DURATION, &v)) &&
            (v.vt == VT_UI8 || v.vt == VT_I8))
            d = static_cast<std::int64_t>(v.uhVal.QuadPart);
        PropVariantClear(&v);
        return d;
    }

    Read read() override {
        DWORD index = 0, flags = 0;
        LONGLONG stamp = 0;
        Held<IMFSample> sample;
        ok(rd_->ReadSample(MF_SOURCE_READER_FIRST_AUDIO_STREAM, 0, &index, &flags, &stamp, sample.put()), "ReadSample");
        Read r{static_cast<std::uint32_t>(flags), static_cast<std::int64_t>(stamp), std::nullopt};
        // ReadSample can succeed without a sample, as at the end of the stream; then only flags
        // and stamp go back. After a type change the bytes may no longer match what setup()
        // reported, so they are withheld.
        if (sample.p && !(flags & (MF_SOURCE_READERF_ERROR | MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED))) {
            Held<IMFMediaBuffer> buf;
            // A sample may consist of several buffers; this joins them so that one Lock sees all
            // the bytes.
            ok(sample->ConvertToContiguousBuffer(buf.put()), "ConvertToContiguousBuffer");
            BYTE* data = nullptr;
            DWORD most = 0, len = 0;
            ok(buf->Lock(&data, &most, &len), "Lock");
            // The bytes are copied while the lock is held, because data is not valid after Unlock.
            r.sample = common::Bytes(reinterpret_cast<const char*>(data), len);
            buf->Unlock();
        }
        return r;
    }

private:
    Held<IMFSourceReader> rd_;
};

}  // namespace

std::optional<Binding> system_binding() {
    const HRESULT co = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // RPC_E_CHANGED_MODE means the thread already runs COM in another apartment mode. COM is
    // usable then, so it is no reason to give up.
    if (FAILED(co) && co != RPC_E_CHANGED_MODE) return std::nullopt;
    if (FAILED(MFStartup(MF_VERSION, MFSTARTUP_LITE))) return std::nullopt;
    return Binding{"Windows Media Foundation", "Windows Media Foundation, the decoder Windows carries",
                   [](const std::string& path) -> std::unique_ptr<Source> { return std::make_unique<MfSource>(path); }};
}

}  // namespace mfdecode
#endif
