// Loading and saving "quorvel.cfg", and the settings held in members beside it.
#include "app/backend/settings/settings_controller.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/state/duzeza_settings.hpp"

namespace {

// Turns the text of quorvel.cfg into live settings and back. Loading parses the file into config_,
// drops old keys, then copies some values into the queue, copyForMode_ and tourSeen_. Saving goes
// the other way: those copies are written over their keys in config_ before the file is replaced.
// A change made to one of those keys in config_ alone is therefore lost at the next save unless
// its copy is refreshed too.
const char* const RETIRED_KEYS[] = {
    "fx.predict",       "fx.no_predict",        "help.predict_ack", "help.predict_seen",    "content.no_fades",
    "routing.no_sidechain", "fx.keep_plugin_midi", "fx.prefer_vst2", "clips.recover_deleted",
};

}  // namespace

std::string SettingsController::cfgPath() const { return dataDir_ + "/quorvel.cfg"; }

void SettingsController::loadConfig() {
    std::string text;
    bool read = duzeza::read_text_file(cfgPath(), text);
    firstBoot_ = !read;
    if (read) config_ = duzeza::Config::parse(text);

    for (const char* k : RETIRED_KEYS) config_.erase(k);
    // Gathered first, so that nothing is erased from values() while the loop is still walking it.
    std::vector<std::string> defaults;
    for (const auto& [key, value] : config_.values())
        if (key.rfind("default.", 0) == 0) defaults.push_back(key);
    for (const std::string& k : defaults) config_.erase(k);
    if (!defaults.empty()) duzeza::replace_text_file(cfgPath(), config_.serialize());

    // Media copy keys of an older version are forgotten once.
    if (duzeza::leading_int(config_.get("media.copy.rev", "0")) <= 1) {
        for (const char* k : {"media.copy.reaper", "media.copy.beside", "media.copy.folder", "media.copy_set"})
            config_.erase(k);
        config_.set("media.copy.rev", "2");
    }
    bool copy = config_.get_bool("media.copy", true);
    // Without a per-mode key, media.copy seeds all three modes when media.copy_set is on; a single
    // per-mode key is enough to skip this.
    if (config_.get_bool("media.copy_set", false) && !config_.has("media.copy.reaper") &&
        !config_.has("media.copy.beside") && !config_.has("media.copy.folder")) {
        copyForMode_[0] = copyForMode_[1] = copyForMode_[2] = copy;
    }
    copyForMode_[0] = config_.get_bool("media.copy.reaper", copyForMode_[0]);
    copyForMode_[1] = config_.get_bool("media.copy.beside", copyForMode_[1]);
    copyForMode_[2] = config_.get_bool("media.copy.folder", copyForMode_[2]);

    duzeza::Queue& q = queue();
    q.dest_mode = duzeza::leading_int(config_.get("dest.mode", "1"));
    // A mode outside 0 to 2 has no entry in copyForMode_, so copy_media then stays as it was.
    if (q.dest_mode >= 0 && q.dest_mode <= 2) q.copy_media = copyForMode_[q.dest_mode] ? 1 : 0;
    q.dest_path = config_.get("dest.path", "");
    if (!q.dest_path.empty() && q.dest_path[0] != '/') q.dest_path = "/" + q.dest_path;
    q.name_suffix = config_.get("output.suffix", "");

    tourSeen_ = config_.get_bool("help.tour_seen", false);
    q.share_audio = config_.get_bool("media.share_audio", true);

    host_->configLoaded(config_);
}

void SettingsController::saveConfig() {
    const duzeza::Queue& q = queue();
    config_.set_bool("media.copy", q.copy_media == 1);
    config_.set_bool("media.copy.reaper", copyForMode_[0]);
    config_.set_bool("media.copy.beside", copyForMode_[1]);
    config_.set_bool("media.copy.folder", copyForMode_[2]);
    config_.set_bool("help.tour_seen", tourSeen_);
    config_.set_bool("media.share_audio", q.share_audio);
    config_.set("dest.mode", std::to_string(q.dest_mode));
    config_.set("dest.path", q.dest_path);
    config_.set("output.suffix", q.name_suffix);

    host_->configSaving(config_);

    // Replaced whole through a file beside it, so a crash never leaves half a configuration.
    duzeza::replace_text_file(cfgPath(), config_.serialize());
}

// Brings the queue back in line after these keys change in config_ directly; otherwise saveConfig
// would write the queue's old suffix and sharing choice over the new ones.
void SettingsController::rereadCachedSettings() {
    queue().name_suffix = config_.get("output.suffix", "");
    queue().share_audio = config_.get_bool("media.share_audio", true);
}
