/*
 * Reads gallery entries from TOML files in one folder and checks each one strictly.
 * ReadGalleryEntry loads and parses the text, then lets EntryReader check the keys and fill the
 * entry. ListGallery and FindGalleryEntry find files under GalleryFolder and go through
 * ReadGalleryEntry, so every entry meets the same rules.
 */
#include "gallery/gallery.h"

#include <algorithm>
#include <filesystem>

#include <toml++/toml.h>

#include "drawing_text/drawing_text.h"
#include "file_io/file_io.h"
#include "paths/paths.h"

namespace {

namespace fs = std::filesystem;

const char kExtension[] = ".toml";

// A gallery file is small: a long animation's frames are 800 bytes each.
const std::size_t kLargestEntry = 4u << 20;

// Checks one parsed file against the entry's rules and fills the entry as it goes. On a refusal,
// error holds the path and the reason, and the entry may be left partly filled.
class EntryReader {
public:
    EntryReader(const std::string& path, GalleryEntry& entry) : path_(path), entry_(entry) {}

    bool Read(const toml::table& file) {
        const std::string stem = fs::path(path_).stem().string();
        const auto* name = file["name"].as_string();
        // The name must match the file's stem exactly, so beating-heart.toml must say name =
        // "beating-heart".
        if (name == nullptr || name->get() != stem || !IsGalleryName(stem))
            return Refuse("name must be the file's own name, in small letters, digits and -");
        const auto* tags = file["tags"].as_array();
        if (tags == nullptr || tags->empty())
            return Refuse("tags must be a list of words");
        for (const toml::node& tag : *tags) {
            if (!tag.is_string() || !IsGalleryName(tag.as_string()->get()))
                return Refuse("tags must be a list of words");
            entry_.tags.push_back(tag.as_string()->get());
        }
        entry_.name = stem;
        // Any key beyond the four known ones refuses the entry; it is not ignored.
        for (const auto& [key, value] : file) {
            const std::string known(key.str());
            if (known != "name" && known != "tags" && known != "drawing" && known != "delay")
                return Refuse("unknown key " + known);
        }
        // Frames runs first because Delays needs the frame count.
        return Frames(file["drawing"].node()) && Delays(file["delay"].node());
    }

    std::string error;

private:
    bool Frames(const toml::node* drawing) {
        if (drawing == nullptr)
            return Refuse("drawing is missing");
        std::vector<const toml::node*> frames;
        // A single string is one frame. An array is taken element by element, and an empty array
        // is refused below.
        if (const auto* list = drawing->as_array()) {
            for (const toml::node& frame : *list)
                frames.push_back(&frame);
        } else {
            frames.push_back(drawing);
        }
        for (const toml::node* frame : frames) {
            entry_.frames.emplace_back();
            std::string why;
            // A frame that is not a string leaves why empty, so the message falls back to
            // describing the expected shape.
            if (!frame->is_string() || !DrawingFromText(frame->as_string()->get(), entry_.frames.back().pixels, why))
                return Refuse("frame " + std::to_string(entry_.frames.size()) + ": " +
                              (why.empty() ? "16 rows of 48 # and ." : why));
        }
        return !entry_.frames.empty() || Refuse("drawing has no frames");
    }

    bool Delays(const toml::node* delay) {
        std::vector<std::uint64_t> delays;
        // With no delay given, only a still gets kStillDelay. An animation with none leaves delays
        // empty, which the size check refuses. A single integer is copied to every frame, with
        // negatives first raised to 0.
        if (delay == nullptr && !entry_.Animated())
            delays.push_back(kStillDelay);
        else if (delay != nullptr && delay->is_integer())
            delays.assign(entry_.frames.size(), static_cast<std::uint64_t>(std::max<std::int64_t>(0, delay->as_integer()->get())));
        else if (const auto* list = delay != nullptr ? delay->as_array() : nullptr) {
            for (const toml::node& each : *list)
                delays.push_back(each.is_integer() ? static_cast<std::uint64_t>(std::max<std::int64_t>(0, each.as_integer()->get())) : 0);
        }
        // For example, three frames with delay = [100, 200] have 2 delays for 3 frames and are
        // refused.
        if (delays.size() != entry_.frames.size() ||
            std::any_of(delays.begin(), delays.end(), [](std::uint64_t ms) { return ms == 0; }))
            return Refuse("delay must be milliseconds above 0, one number or one for each frame");
        for (std::size_t k = 0; k < delays.size(); ++k)
            entry_.frames[k].delay = delays[k];
        return true;
    }

    bool Refuse(const std::string& why) {
        error = path_ + ": " + why;
        return false;
    }

    std::string path_;
    GalleryEntry& entry_;
};

}  // namespace

bool IsGalleryName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

std::string NoGalleryEntry(const std::string& name) {
    return "no gallery entry is called " + name + " (gtbmake -gallery lists them)";
}

std::string GalleryFolder() {
    const std::string folder = ProgramFolder();
    const std::string installed = folder + "../share/xbm2gtb/gallery";
    std::error_code ignored;
    // The installed folder is preferred. When it is missing or can't be checked, the gallery
    // folder beside the program in the build tree is used.
    return fs::is_directory(installed, ignored) ? installed : folder + "gallery";
}

bool ReadGalleryEntry(const std::string& path, GalleryEntry& entry, std::string& error) {
    entry = GalleryEntry();
    std::string text;
    if (!ReadRegularFile(path, text, error, kLargestEntry))
        return false;
    toml::table file;
    try {
        // A parse error reports the path together with the line where the mistake begins.
        file = toml::parse(std::string_view(text), std::string_view(path));
    } catch (const toml::parse_error& mistake) {
        error = path + ":" + std::to_string(mistake.source().begin.line) + ": not TOML: " +
                std::string(mistake.description());
        return false;
    }
    EntryReader reader(path, entry);
    if (reader.Read(file))
        return true;
    error = reader.error;
    return false;
}

bool ListGallery(std::vector<GalleryEntry>& entries, std::string& error) {
    entries.clear();
    const std::string folder = GalleryFolder();
    std::vector<std::string> paths;
    std::error_code failure;
    // An error from opening or stepping through the folder ends the loop and is reported below; it
    // does not throw.
    for (fs::directory_iterator it(folder, failure), end; !failure && it != end; it.increment(failure)) {
        if (it->path().extension() == kExtension)
            paths.push_back(it->path().string());
    }
    if (failure) {
        error = "can't read the gallery in " + folder + ": " + failure.message();
        return false;
    }
    // Sorting full paths within one folder puts the entries in name order. The first bad entry
    // fails the whole listing.
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        entries.emplace_back();
        if (!ReadGalleryEntry(path, entries.back(), error))
            return false;
    }
    return true;
}

bool FindGalleryEntry(const std::string& name, GalleryEntry& entry, std::string& error) {
    const std::string path = GalleryFolder() + "/" + name + kExtension;
    std::error_code ignored;
    // The name is checked first, so a name containing / or . can't reach another file through the
    // path.
    if (!IsGalleryName(name) || !fs::exists(path, ignored)) {
        error = NoGalleryEntry(name);
        return false;
    }
    return ReadGalleryEntry(path, entry, error);
}
