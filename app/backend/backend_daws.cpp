// The DAW catalogue and its colours, the destination's description, and the failed rows a
// settings change sends back to be checked.
#include "app/backend/backend.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_paths.hpp"

namespace {

// Hands the DAW catalogue to the interface as Qt strings and settles which colour a DAW shows. A
// preview in dawColorPreview_ comes before the colour stored in the configuration, and a change to
// either raises dawRev_ and emits dawsChanged so that the interface reads the colours again. An id
// the catalogue does not know gives an empty string or the unknown DAW's colour, and the calls
// that change colours ignore it.
std::string u8(const QString& s) { return s.toStdString(); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

QStringList to_list(const std::vector<std::string>& v) {
    QStringList out;
    for (const std::string& s : v) out << qs(s);
    return out;
}

}  // namespace



// --- The DAW catalogue and its colours ------------------------------------------------------

QStringList Backend::sourceDaws() { return to_list(duzeza::sources(false)); }
QStringList Backend::destinationsFor(const QString& from) { return to_list(duzeza::destinations_for(u8(from), false)); }
QString Backend::dawOfPath(const QString& path) {
    const duzeza::Daw* d = duzeza::daw_for_path(u8(path), false);
    return d ? QString(d->id) : QString();
}
QString Backend::dawOfFile(const QString& path) {
    const duzeza::Daw* d = duzeza::daw_of_file(u8(path));
    return d ? QString(d->id) : QString();
}
QString Backend::dawExts(const QString& id) {
    const duzeza::Daw* d = duzeza::daw_by_id(u8(id));
    return d ? QString(d->exts) : QString();
}
QString Backend::extOfPath(const QString& path) { return qs(duzeza::ext_lower(u8(path))); }

QStringList Backend::palette() {
    QStringList out;
    for (int i = 0; i < duzeza::palette_size(); ++i) out << qs(duzeza::palette_at(i));
    return out;
}
int Backend::paletteCols() { return 6; }
int Backend::paletteHues() { return 36; }

QString Backend::dawDefaultColor(const QString& id) {
    const duzeza::Daw* d = duzeza::daw_by_id(u8(id));
    return d ? QString(d->color) : QString(duzeza::unknown_daw_color());
}
QString Backend::dawColor(const QString& id) {
    const duzeza::Daw* d = duzeza::daw_by_id(u8(id));
    if (!d) return duzeza::unknown_daw_color();
    if (auto it = dawColorPreview_.find(d->id); it != dawColorPreview_.end()) return qs(it->second);
    return qs(duzeza::daw_color(*d, settings_->config().get(duzeza::daw_color_key(d->id), "")));
}
void Backend::previewDawColor(const QString& id, const QString& hex) {
    const duzeza::Daw* d = duzeza::daw_by_id(u8(id));
    if (!d) return;
    // A hex that is not in the palette gives a negative index, and the preview then shows the
    // catalogue's colour for the DAW. The configuration is not touched.
    const int i = duzeza::palette_index(u8(hex));
    dawColorPreview_[d->id] = i < 0 ? std::string(d->color) : duzeza::palette_at(i);
    ++dawRev_;
    emit dawsChanged();
}
void Backend::dropDawColorPreview(const QString& id) {
    const duzeza::Daw* d = duzeza::daw_by_id(u8(id));
    // erase returns how many entries went, so with no preview to drop the revision stays put and
    // nothing is signalled.
    if (!d || dawColorPreview_.erase(d->id) == 0) return;
    ++dawRev_;
    emit dawsChanged();
}
void Backend::setDawColor(const QString& id, const QString& hex) {
    const duzeza::Daw* d = duzeza::daw_by_id(u8(id));
    if (!d) return;
    // The preview must go, or dawColor would keep returning it in place of the colour stored
    // below.
    dawColorPreview_.erase(d->id);
    const std::string key = duzeza::daw_color_key(d->id);
    int i = duzeza::palette_index(u8(hex));
    // The catalogue's own colour is recorded by having no key, and a hex outside the palette also
    // clears the key. What is stored is the palette's entry, not the text that was passed in.
    if (i < 0 || duzeza::palette_at(i) == d->color)
        settings_->config().erase(key);
    else
        settings_->config().set(key, duzeza::palette_at(i));
    settings_->saveConfig();
    ++dawRev_;
    emit dawsChanged();
}
