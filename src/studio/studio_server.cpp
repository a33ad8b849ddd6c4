#include "studio/studio_server.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "board_animation/board_animation.h"
#include "file_io/file_io.h"
#include "fonts/fonts.h"
#include "frame_files/frame_files.h"
#include "gallery/gallery.h"
#include "paths/paths.h"
#include "replace_file/replace_file.h"
#include "show/show_files.h"
#include "studio/door.h"
#include "studio/show_lock.h"
#include "studio/tasks.h"
#include "studio/signature.h"
#include "studio/picture_cache.h"
#include "studio/show_json.h"
#include "studio/uploads.h"

using nlohmann::json;

namespace {

// A folder inside the show's own, named as the page may name one: plain
// names between slashes, none of them "." or "..", none hidden.
bool IsFolderInside(const std::string& path) {
    if (path.empty())
        return true;  // the show's own name, beside it
    if (path.size() > 200 || path[0] == '/' || path.back() == '/')
        return false;
    for (std::size_t start = 0, end; start < path.size(); start = end + 1) {
        end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part.empty() || part[0] == '.' ||
            part.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _-.") !=
                std::string::npos)
            return false;
    }
    return true;
}

// A stamp is a word, not a page of them: at most four displays wide.
const std::size_t kWidestStamp = 4 * kDisplayWidth;

// The characters of a UTF-8 text: its bytes that start one.
std::size_t CharacterCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    }));
}

// The page is a few small files; anything larger in its folder is no part of it.
const std::size_t kLargestPageFile = 1 << 20;

struct PageFile {
    std::string bytes;
    std::string type;
};

const char* TypeOf(const std::string& name) {
    const std::pair<const char*, const char*> types[] = {
        {".html", "text/html; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"}, {".svg", "image/svg+xml"}};
    for (const auto& [extension, type] : types) {
        if (name.size() > std::strlen(extension) &&
            name.compare(name.size() - std::strlen(extension), std::string::npos, extension) == 0)
            return type;
    }
    return nullptr;
}

void Answer(DoorAnswer& response, int status, const json& body) {
    response.status = status;
    response.type = "application/json";
    response.body = body.dump();
}

void Refuse(DoorAnswer& response, int status, const std::string& error) {
    response = Refusal(status, error);
}

}  // namespace

class StudioServer::Impl {
public:
    Impl(StudioSettings settings, Show show)
        : settings_(std::move(settings)), door_(DoorSettings{settings_.token, settings_.largestUpload}),
          saved_(std::move(show)), uploads_(settings_.showPath) {
        RememberSources(saved_);
    }

    bool Start(std::string& error) {
        if (!ReadPage(error) || !DiskState(diskState_, error) || !uploads_.Open(error) || !door_.Listen(error))
            return false;
        if (!showLock_.Take(settings_.showPath, shared_, error))
            return false;
        MakeRoutes();
        return true;
    }

    const std::string& host() const { return door_.host(); }
    bool shared() const { return shared_; }
    const std::string& temporaryFolder() const { return uploads_.temporaryFolder(); }
    void Serve() {
        door_.Serve([this](const DoorRequest& request) { return Route(request); });
    }
    void Stop() { door_.Stop(); }
    bool Busy() const { return door_.Busy(); }
    void RemoveTemporaryFolder() {
        uploads_.RemoveTemporaryFolder();
        showLock_.Drop();
    }

    void FinishWrites() {
        const std::lock_guard<std::mutex> lock(writing_);
        writesClosed_ = true;
    }

private:
    // ---- The page ----

    bool ReadPage(std::string& error) {
        namespace fs = std::filesystem;
        std::error_code code;
        for (fs::directory_iterator entry(settings_.pageFolder, code), end; !code && entry != end;
             entry.increment(code)) {
            const std::string name = entry->path().filename().string();
            const char* type = TypeOf(name);
            std::error_code notRegular;
            if (type == nullptr || !entry->is_regular_file(notRegular))
                continue;
            PageFile& file = page_["/" + name];
            file.type = type;
            if (!ReadRegularFile(entry->path().string(), file.bytes, error, kLargestPageFile))
                return false;
        }
        if (code || page_.count("/index.html") == 0) {
            error = "the studio's page is missing from " + settings_.pageFolder;
            return false;
        }
        page_["/"] = page_["/index.html"];
        return true;
    }

    // ---- Routes ----

    // What answers a request: by its method and its plain path, exactly
    // as the door checked it. A HEAD is answered as its GET.
    using Handler = std::function<void(const DoorRequest& request, DoorAnswer& response)>;

    // A POST whose body must be a JSON object.
    void Post(const char* path, void (Impl::*handler)(const json& body, DoorAnswer& response)) {
        routes_[{"POST", path}] = [this, handler](const DoorRequest& request, DoorAnswer& response) {
            const json body = json::parse(request.body, nullptr, false);
            if (body.is_discarded() || !body.is_object())
                return Refuse(response, 400, "the request's body is not a JSON object");
            (this->*handler)(body, response);
        };
    }

    // A POST whose body must be a JSON object, followed as the page's task.
    void PostTask(const char* path, void (Impl::*handler)(const json& body, Progress& progress, DoorAnswer& response)) {
        routes_[{"POST", path}] = [this, handler](const DoorRequest& request, DoorAnswer& response) {
            const json body = json::parse(request.body, nullptr, false);
            if (body.is_discarded() || !body.is_object())
                return Refuse(response, 400, "the request's body is not a JSON object");
            TaskScope task(tasks_, request.task);
            (this->*handler)(body, task.progress(), response);
            task.Answered(response);
        };
    }

    void Get(const char* path, void (Impl::*handler)(DoorAnswer& response)) {
        routes_[{"GET", path}] = [this, handler](const DoorRequest&, DoorAnswer& response) {
            (this->*handler)(response);
        };
    }

    // The routes; the API's list in studio_server.h names the same.
    void MakeRoutes() {
        Get("/api/alive", &Impl::Alive);
        Get("/api/show", &Impl::GetShow);
        Get("/api/show/from-disk", &Impl::ReloadShow);
        Get("/api/options", &Impl::Options);
        Get("/api/fonts", &Impl::Fonts);
        Get("/api/gallery", &Impl::Gallery);
        PostTask("/api/render", &Impl::RenderOneItem);
        Post("/api/original", &Impl::Original);
        Post("/api/show/render", &Impl::RenderWholeShow);
        Post("/api/export", &Impl::Export);
        Post("/api/stamp", &Impl::Stamp);
        Post("/api/save", &Impl::Save);
        PostTask("/api/build", &Impl::Build);
        Post("/api/output", &Impl::CheckOutput);
        Post("/api/task", &Impl::TaskProgress);
        Post("/api/task/stop", &Impl::StopTask);
        routes_[{"POST", "/api/upload"}] = [this](const DoorRequest& request, DoorAnswer& response) {
            Upload(UploadKind::kPicture, request, response);
        };
        routes_[{"POST", "/api/upload/font"}] = [this](const DoorRequest& request, DoorAnswer& response) {
            Upload(UploadKind::kFont, request, response);
        };
    }

    DoorAnswer Route(const DoorRequest& request) {
        DoorAnswer response;
        const std::string method = request.method == "HEAD" ? "GET" : request.method;
        const auto route = routes_.find({method, request.target});
        if (route != routes_.end()) {
            route->second(request, response);
            return response;
        }
        const auto file = page_.find(request.target);
        if (method == "GET" && file != page_.end())
            return {200, file->second.type, file->second.bytes};
        const bool elsewhere = routes_.count({"GET", request.target}) + routes_.count({"POST", request.target}) != 0;
        return elsewhere ? Refusal(405, "the studio answers " + request.target + " to another method")
                         : Refusal(404, "no such page");
    }

    void Alive(DoorAnswer& response) { Answer(response, 200, {{"alive", true}}); }

    void Options(DoorAnswer& response) {
        json options = OptionsToJson();
        options["upload"] = {{"largest", settings_.largestUpload}};
        Answer(response, 200, options);
    }

    void Fonts(DoorAnswer& response) { Answer(response, 200, FontsToJson()); }

    // Every gallery entry, with its frames, for the page's thumbnails.
    void Gallery(DoorAnswer& response) {
        std::vector<GalleryEntry> entries;
        std::string error;
        if (!ListGallery(entries, error))
            return Refuse(response, 500, error);
        json list = json::array();
        for (const GalleryEntry& entry : entries) {
            json frames = json::array();
            for (const Frame& frame : entry.frames)
                frames.push_back({{"rows", PixelRows(frame.pixels, '1', '0')}, {"delay", frame.delay}});
            list.push_back({{"name", entry.name}, {"tags", entry.tags}, {"frames", frames}});
        }
        Answer(response, 200, {{"entries", list}});
    }

    // ---- The show and its files ----

    void RememberSources(const Show& show) {
        for (const std::string& source : SourcesOf(show))
            known_.insert(source);
    }

    // The show with each file it names made the file to read: an upload
    // not yet saved, or a file the show file names. The page can name no
    // other file on the machine.
    bool Resolve(Show& show, std::string& error) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto resolve = [&](std::string& source, const std::string& where, const char* what, const char* how) {
            const std::string pending = uploads_.PendingPath(source);
            if (!pending.empty()) {
                source = pending;
                return true;
            }
            if (known_.count(source) != 0)
                return true;
            error = where + "the " + what + " \"" + source + "\" is not one of the show's; " + how;
            return false;
        };
        const auto resolveFont = [&](std::map<std::string, std::string>& options, const std::string& where) {
            const auto font = options.find("font");
            return font == options.end() || !NamesAFontFile(font->second) ||
                   resolve(font->second, where, "font", "add it with \"Add a font file\"");
        };
        if (!resolveFont(show.defaults, "defaults: "))
            return false;
        for (ShowItem& item : show.items) {
            const std::string where = "item " + std::to_string(item.place) + ": ";
            if ((item.kind == ItemKind::kPicture || item.kind == ItemKind::kAnimation) &&
                !resolve(item.source, where, "picture", "add it with the Picture button"))
                return false;
            if (!resolveFont(item.options, where))
                return false;
        }
        return true;
    }

    // The show from the page. Its output folder is the show file's, or one
    // the page names inside the show's own folder.
    bool ShowFrom(const json& body, Show& show, std::string& error) {
        std::string fileOutput;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            fileOutput = saved_.output;
        }
        const auto given = body.find("show");
        if (given == body.end()) {
            error = "the request holds no show";
            return false;
        }
        if (!ShowFromJson(*given, show, error))
            return false;
        const json output = given->value("output", json(fileOutput));
        if (!output.is_string() || (output != fileOutput && !IsFolderInside(output.get<std::string>()))) {
            error = "the output folder is a folder inside the show's, as \"window\" or \"built/window\"";
            return false;
        }
        show.output = output.get<std::string>();
        return true;
    }

    // Pictures through the kept decodings, their errors in the show's terms.
    PictureDecoder Decoder() {
        return [this](const std::string& path, const GeometryOptions& geometry,
                      std::shared_ptr<const LoadedPicture>& picture, std::string& error, Progress& progress) {
            const bool decoded = cache_.Decode(path, geometry, picture, error, progress);
            error = uploads_.InSourceTerms(error);
            return decoded;
        };
    }

    // What the show file holds now: a digest of its bytes, or empty when
    // there is no file.
    bool DiskState(std::string& state, std::string& error) const {
        std::string text;
        struct stat status;
        if (stat(settings_.showPath.c_str(), &status) != 0 && errno == ENOENT) {
            state.clear();
            return true;
        }
        if (!ReadRegularFile(settings_.showPath, text, error))
            return false;
        state = Sha256(text);
        return true;
    }

    std::string KnownDiskState() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return diskState_;
    }

    // The words gtbmake gives on a likely unwanted result, as sentences.
    static std::string NoteOf(const Rendered& rendered) {
        std::string note;
        for (const std::string& each : rendered.notes)
            note += (note.empty() ? "This " : " This ") + each + ".";
        return note;
    }

    // ---- Handlers ----

    void GetShow(DoorAnswer& response) {
        const std::lock_guard<std::mutex> lock(mutex_);
        struct stat status;
        json show = ShowToJson(saved_);
        show["output"] = saved_.output;
        Answer(response, 200,
               {{"name", NameOf(settings_.showPath)},
                {"exists", stat(settings_.showPath.c_str(), &status) == 0},
                {"version", diskState_},
                {"shared", shared_},
                {"folder", ShowOutputFolder(saved_, NameOf(settings_.showPath))},
                {"show", show}});
    }

    // The show file as it is on disk now, in place of the page's work.
    void ReloadShow(DoorAnswer& response) {
        Show show;
        std::string error, state;
        if (!DiskState(state, error) || (!state.empty() && !ReadShow(settings_.showPath, show, error)))
            return Refuse(response, 422, error);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            saved_ = show;
            diskState_ = state;
            RememberSources(show);
        }
        GetShow(response);
    }

    // {"item", "defaults", "place"}: a show of the one item, its files found.
    bool OneItem(const json& body, Show& show, std::string& error) {
        show.items.emplace_back();
        const json noDefaults = json::object();
        const auto defaults = body.find("defaults");
        const auto place = body.find("place");
        const std::size_t where = place != body.end() && place->is_number_unsigned() ? place->get<std::size_t>() : 1;
        const bool read = DefaultsFromJson(defaults == body.end() ? noDefaults : *defaults, show.defaults, error) &&
                          body.contains("item") && ItemFromJson(body["item"], where, show.defaults, show.items[0], error) &&
                          Resolve(show, error);
        if (!read && error.empty())
            error = "the request holds no item";
        return read;
    }

    // The one item a request holds, rendered; false once the request is
    // refused.
    bool RenderRequestedItem(const json& body, DoorAnswer& response, Show& show, Rendered& rendered) {
        NoProgress quiet;
        return RenderRequestedItem(body, quiet, response, show, rendered);
    }

    bool RenderRequestedItem(const json& body, Progress& progress, DoorAnswer& response, Show& show,
                             Rendered& rendered) {
        std::string error;
        const bool read = OneItem(body, show, error);
        if (read && RenderItem(show, show.items[0], settings_.showPath, "", rendered, error, progress, Decoder()))
            return true;
        Refuse(response, read ? 422 : 400, read ? uploads_.InSourceTerms(error) : error);
        return false;
    }

    void RenderOneItem(const json& body, Progress& progress, DoorAnswer& response) {
        Show show;
        Rendered rendered;
        if (!RenderRequestedItem(body, progress, response, show, rendered))
            return;
        json answer = {{"milliseconds", TotalDelay(rendered.frames)}};
        answer["frames"] = FramesToJson(rendered.frames);  // moved in: a brace list would copy every frame
        if (!rendered.notes.empty())
            answer["note"] = NoteOf(rendered);
        Answer(response, 200, answer);
    }

    // The item's picture as the fit places it, for the page to show beside
    // the display: {"png": base64}.
    void Original(const json& body, DoorAnswer& response) {
        Show show;
        std::string error;
        if (!OneItem(body, show, error))
            return Refuse(response, 400, error);
        const ShowItem& item = show.items[0];
        if (item.kind != ItemKind::kPicture && item.kind != ItemKind::kAnimation)
            return Refuse(response, 400, "only a picture has an original to show");
        std::string png;
        if (!PlacedPreview(PicturePath(item, settings_.showPath), ItemOptions(show, item).geometry, 10, png, error))
            return Refuse(response, 422, uploads_.InSourceTerms(error));
        gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
        Answer(response, 200, {{"png", encoded}});
        g_free(encoded);
    }

    // The show a request holds, rendered; false once the request is refused.
    // A preview leaves broken items out, a build stops at them.
    bool RenderRequestedShow(const json& body, DoorAnswer& response, Show& show, RenderedShow& rendered,
                             BrokenItems broken = BrokenItems::kStop) {
        NoProgress quiet;
        return RenderRequestedShow(body, quiet, response, show, rendered, broken);
    }

    bool RenderRequestedShow(const json& body, Progress& progress, DoorAnswer& response, Show& show,
                             RenderedShow& rendered, BrokenItems broken = BrokenItems::kStop) {
        std::string error;
        const bool read = ShowFrom(body, show, error) && Resolve(show, error);
        if (read && RenderShow(show, settings_.showPath, "", rendered, error, progress, Decoder(), broken))
            return true;
        Refuse(response, read ? 422 : 400, uploads_.InSourceTerms(error));
        return false;
    }

    void RenderWholeShow(const json& body, DoorAnswer& response) {
        Show show;
        RenderedShow rendered;
        if (!RenderRequestedShow(body, response, show, rendered, BrokenItems::kLeaveOut))
            return;
        json items = json::array();
        for (const ItemSummary& item : rendered.items) {
            items.push_back({{"first", item.first}, {"files", item.files}, {"milliseconds", item.milliseconds}});
            if (!item.error.empty())
                items.back()["error"] = uploads_.InSourceTerms(item.error);
        }
        json answer = {{"milliseconds", TotalDelay(rendered.frames)}};
        answer["items"] = std::move(items);
        answer["frames"] = FramesToJson(rendered.frames);  // moved in: a brace list would copy every frame
        Answer(response, 200, answer);
    }

    // The selected item or the whole show as an animation of the board, as
    // gtbview -gif and -webp make it: {"format": "gif" or "webp", and the
    // item as /api/render takes it, or "show"}. Answers {"name", "base64"}.
    void Export(const json& body, DoorAnswer& response) {
        // One export at a time: one at the limit of frames takes about
        // half a gigabyte while it is made, and several would add up.
        const std::lock_guard<std::mutex> oneAtATime(exporting_);
        const auto format = body.find("format");
        AnimationOptions options;
        if (format == body.end() || !format->is_string() ||
            !AnimationFormatOf("." + format->get<std::string>(), options.format))
            return Refuse(response, 400, "the request names no format: gif or webp");
        std::vector<Frame> frames;
        std::string name = NameOf(settings_.showPath);
        name = name.substr(0, name.rfind('.'));
        if (body.contains("show")) {
            Show show;
            RenderedShow rendered;
            if (!RenderRequestedShow(body, response, show, rendered))
                return;
            frames = std::move(rendered.frames);
        } else {
            Show show;
            Rendered rendered;
            if (!RenderRequestedItem(body, response, show, rendered))
                return;
            frames = std::move(rendered.frames);
            name += "-item-" + std::to_string(show.items[0].place);
        }
        std::string bytes, error;
        if (!EncodeBoardAnimation(frames, options, bytes, error))
            return Refuse(response, 422, error);
        gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
        Answer(response, 200, {{"name", name + (options.format == AnimationFormat::kGif ? ".gif" : ".webp")},
                               {"base64", encoded}});
        g_free(encoded);
    }

    // A word for the drawing editor's text tool, set as a text item would be:
    // {"text", "font"} in, {"rows"} out, the rows of its ink and no more.
    void Stamp(const json& body, DoorAnswer& response) {
        const auto text = body.find("text");
        const auto font = body.find("font");
        if (text == body.end() || !text->is_string() || (font != body.end() && !font->is_string()))
            return Refuse(response, 400, "the request needs a text, and may name a font");
        // A stamp is at most as wide as four displays, and no character is
        // narrower than a pixel: a longer text is refused before it is set.
        const std::size_t characters = CharacterCount(text->get<std::string>());
        if (characters > kWidestStamp)
            return Refuse(response, 400, "a stamp takes at most " + std::to_string(kWidestStamp) +
                                             " characters, and this text has " + std::to_string(characters));
        json item = {{"kind", "text"}, {"source", *text}, {"options", json::object()}};
        if (font != body.end() && !font->get<std::string>().empty())
            item["options"]["font"] = *font;
        Show show;
        std::string error;
        if (!OneItem({{"item", item}}, show, error))
            return Refuse(response, 400, error);
        RenderOptions options = ItemOptions(show, show.items[0]);
        options.text.font = FontPath(options.text.font, settings_.showPath);
        TextPieces pieces;
        const std::int64_t widestFont = 32;  // pixels a character, far over any pixel font's
        if (!LayOutText(show.items[0].source, options.text, kWholeDisplay, TextUse::kStrip,
                        widestFont * static_cast<std::int64_t>(kWidestStamp), pieces, error))
            return Refuse(response, 422, uploads_.InSourceTerms(error));
        const InkSpan columns = ColumnsOfInk(pieces.strip), rows = RowsOfInk(pieces.strip);
        const int inkWidth = columns.end - columns.start;
        if (static_cast<std::size_t>(inkWidth) > kWidestStamp)
            return Refuse(response, 422, "a stamp is at most " + std::to_string(kWidestStamp) +
                                             " pixels wide, and this text is " + std::to_string(inkWidth) +
                                             " in this font");
        json lines = json::array();
        for (int y = rows.start; y < rows.end; ++y) {
            std::string line;
            for (int x = columns.start; x < columns.end; ++x)
                line += pieces.strip.Lit(x, y) ? '#' : '.';
            lines.push_back(line);
        }
        Answer(response, 200, {{"rows", lines}});
    }

    // One save or build at a time, and none once the studio stops.
    std::unique_lock<std::mutex> StartWriting() {
        std::unique_lock<std::mutex> lock(writing_);
        if (writesClosed_)
            lock.unlock();
        return lock;
    }

    // The text of `show` as the file will hold it, read back to the same
    // show: a show that could not be opened again is never written.
    static bool SavedText(const Show& show, std::string& text, std::string& error) {
        text = ShowText(show);
        Show again;
        std::string why;
        if (ParseShow(text, "the saved show", again, why) && ShowToJson(again) == ShowToJson(show) &&
            again.output == show.output)
            return true;
        error = "the show could not be written in a form that reads back the same" + (why.empty() ? "" : ": " + why);
        return false;
    }

    void Save(const json& body, DoorAnswer& response) {
        const std::unique_lock<std::mutex> writing = StartWriting();
        if (!writing.owns_lock())
            return Refuse(response, 503, "the studio is stopping");
        Show show, resolved;
        std::string error, text, state;
        if (!ShowFrom(body, show, error) || !Resolve(resolved = show, error))
            return Refuse(response, 400, error);
        // Where the show goes is checked first: what stands there may be
        // a link the studio must not even read through.
        if (!CanReplace(settings_.showPath, "", error) || !SavedText(show, text, error) || !DiskState(state, error))
            return Refuse(response, 500, error);
        // The file as the page's show came from it: another tab's or
        // program's save since is refused, as much as an edit on disk.
        const auto version = body.find("version");
        const std::string known = version != body.end() && version->is_string() ? version->get<std::string>()
                                                                                 : KnownDiskState();
        if (state != known && body.value("overwrite", false) != true)
            return Answer(response, 409,
                          {{"error", NameOf(settings_.showPath) + " changed on disk since the studio read it: load it "
                                     "from disk, or overwrite it with this show"},
                           {"changed", true}});
        if (!PicturesThere(resolved, error))
            return Refuse(response, 422, error);
        std::vector<std::string> copied;
        if (!uploads_.Copy(show, copied, error)) {
            uploads_.TakeBack(copied);
            return Refuse(response, 500, error);
        }
        if (!ReplaceFile(settings_.showPath, text, error)) {
            uploads_.TakeBack(copied);
            return Refuse(response, 500, error);
        }
        uploads_.Saved(show);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            saved_ = show;
            diskState_ = Sha256(text);
            RememberSources(show);
        }
        Answer(response, 200, {{"saved", NameOf(settings_.showPath)}, {"version", Sha256(text)}});
    }

    // Every picture the show names is on disk (or waiting as an upload): a
    // show saved without one would fail its next build.
    bool PicturesThere(const Show& resolved, std::string& error) const {
        for (const ShowItem& item : resolved.items) {
            if (item.kind != ItemKind::kPicture && item.kind != ItemKind::kAnimation)
                continue;
            const std::string path = PicturePath(item, settings_.showPath);
            struct stat status;
            if (stat(path.c_str(), &status) != 0) {
                error = "item " + std::to_string(item.place) + ": its picture " + uploads_.InSourceTerms(path) +
                        " is not on disk any more: put it back, or replace the picture";
                return false;
            }
        }
        return true;
    }

    void Build(const json& body, Progress& progress, DoorAnswer& response) {
        const std::unique_lock<std::mutex> writing = StartWriting();
        if (!writing.owns_lock())
            return Refuse(response, 503, "the studio is stopping");
        Show show;
        RenderedShow rendered;
        if (!RenderRequestedShow(body, progress, response, show, rendered))
            return;
        std::string error;
        const std::string folder = ShowOutputFolder(show, settings_.showPath);
        const FrameSet set = ShowFrameSet(folder, rendered.frames.size(), FrameFormat::kDisplayFile);
        OutputFolder opened;
        if (!OpenShowFolder(folder, InputsAt(ShowInputs(show, settings_.showPath)),
                            "give the show another output folder", opened, error) ||
            !WriteShowFiles(rendered.frames, set, opened, FrameFormat::kDisplayFile, [] {}, error, progress))
            return Refuse(response, 500, error);
        Answer(response, 200,
               {{"folder", set.prefix}, {"first", set.names.front()}, {"last", set.names.back()},
                {"files", rendered.frames.size()}, {"milliseconds", TotalDelay(rendered.frames)},
                {"strays", StrayShowFiles(set, opened, FrameFormat::kDisplayFile)}});
    }

    static std::string TaskNamed(const json& body) {
        const auto task = body.find("task");
        return task != body.end() && task->is_string() ? task->get<std::string>() : "";
    }

    // How far a task of the page's is: {"task"} in; {"running": false}, or
    // {"running": true, "doing", "done", "all"} out.
    void TaskProgress(const json& body, DoorAnswer& response) {
        TaskState state;
        if (!tasks_.StateOf(TaskNamed(body), state))
            return Answer(response, 200, {{"running", false}});
        Answer(response, 200, {{"running", true}, {"doing", state.doing}, {"done", state.done}, {"all", state.all}});
    }

    // {"task"}: stops it at its next step; its own request is then refused.
    void StopTask(const json& body, DoorAnswer& response) {
        tasks_.Stop(TaskNamed(body));
        Answer(response, 200, json::object());
    }

    // The output folder as the person types it: {"output"} in; {"ok": true},
    // or {"ok": false, "sentence"} when Build could not make it, its
    // parent not being a folder beside the show.
    void CheckOutput(const json& body, DoorAnswer& response) {
        const auto typed = body.find("output");
        if (typed == body.end() || !typed->is_string())
            return Refuse(response, 400, "the request names no output folder");
        std::string output = typed->get<std::string>();
        while (output.size() > 1 && output.back() == '/')
            output.pop_back();
        const std::size_t slash = output.rfind('/');
        if (output.empty() || slash == std::string::npos || output[0] == '/')
            return Answer(response, 200, {{"ok", true}});
        const std::string parent = output.substr(0, slash);
        struct stat status;
        if (stat((FolderPrefixOf(settings_.showPath) + parent).c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            return Answer(response, 200, {{"ok", true}});
        Answer(response, 200, {{"ok", false},
                               {"sentence", "Output: there is no folder " + parent + " beside the show for " + output +
                                                " to go in; make it first, or name a folder beside the show."}});
    }

    // A refused upload is named as the person gave it: the name it would
    // have had beside the show is one they never saw.
    static std::string AsGiven(std::string error, const std::string& source, const std::string& given) {
        const std::size_t at = error.find(source);
        if (!given.empty() && at != std::string::npos)
            error.replace(at, source.size(), given);
        return error;
    }

    void Upload(UploadKind kind, const DoorRequest& request, DoorAnswer& response) {
        gchar* decoded = g_uri_unescape_string(request.fileName.c_str(), nullptr);
        const std::string given = decoded != nullptr ? decoded : "";
        g_free(decoded);
        std::string source, error;
        if (request.body.empty())
            return Refuse(response, 400, "the upload holds no file");
        if (!uploads_.Add(kind, given, request.body, source, error))
            return Refuse(response, 415, error);
        if (kind == UploadKind::kFont) {
            FontLibrary fonts;
            std::vector<int> heights;
            if (!fonts.Heights(uploads_.PendingPath(source), heights, error)) {
                uploads_.Remove(source);
                return Refuse(response, 415, (given.empty() ? source : given) + " is not a font FreeType reads");
            }
            return Answer(response, 200, {{"source", source}, {"kind", "font"}});
        }
        std::shared_ptr<const LoadedPicture> picture;
        TaskScope task(tasks_, request.task);
        if (!Decoder()(uploads_.PendingPath(source), GeometryOptions(), picture, error, task.progress())) {
            uploads_.Remove(source);
            Refuse(response, 422, AsGiven(error, source, given));
            return task.Answered(response);
        }
        Answer(response, 200, {{"source", source}, {"kind", picture->animated ? "animation" : "picture"}});
    }

    StudioSettings settings_;
    std::map<std::pair<std::string, std::string>, Handler> routes_;  // by method and path
    Door door_;
    std::map<std::string, PageFile> page_;
    std::mutex mutex_;
    std::mutex writing_;           // held by a save or a build
    std::mutex exporting_;         // held by an export
    bool writesClosed_ = false;
    Show saved_;                   // the show file as loaded or last saved
    std::string diskState_;        // and its bytes' digest then; empty when there was no file
    ShowLock showLock_;            // held while the studio has the show open
    bool shared_ = false;          // another studio has it open too
    std::set<std::string> known_;  // the pictures and fonts it has named
    PictureCache cache_;
    Uploads uploads_;
    Tasks tasks_;
};

StudioServer::StudioServer(StudioSettings settings, Show show)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(show))) {}

StudioServer::~StudioServer() = default;

bool StudioServer::Start(std::string& error) {
    return impl_->Start(error);
}

const std::string& StudioServer::host() const {
    return impl_->host();
}

bool StudioServer::shared() const {
    return impl_->shared();
}

const std::string& StudioServer::temporaryFolder() const {
    return impl_->temporaryFolder();
}

void StudioServer::Serve() {
    impl_->Serve();
}

void StudioServer::Stop() {
    impl_->Stop();
}

void StudioServer::FinishWrites() {
    impl_->FinishWrites();
}

bool StudioServer::Busy() const {
    return impl_->Busy();
}

void StudioServer::RemoveTemporaryFolder() {
    impl_->RemoveTemporaryFolder();
}
