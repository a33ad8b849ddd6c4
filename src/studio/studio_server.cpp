#include "studio/studio_server.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include <sys/stat.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "file_io/file_io.h"
#include "frame_files/frame_files.h"
#include "replace_file/replace_file.h"
#include "show/show_files.h"
#include "studio/picture_cache.h"
#include "studio/show_json.h"
#include "studio/uploads.h"

using nlohmann::json;

namespace {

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

// What a page from anywhere else may not do with this one: frame it, load
// scripts from elsewhere into it, or learn where it came from.
void SetSafetyHeaders(httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("X-Frame-Options", "DENY");
    response.set_header("Referrer-Policy", "no-referrer");
    response.set_header("Content-Security-Policy",
                        "default-src 'self'; img-src 'self' data: blob:; object-src 'none'; frame-ancestors 'none'; "
                        "base-uri 'none'; form-action 'none'");
}

void Answer(httplib::Response& response, int status, const json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

void Refuse(httplib::Response& response, int status, const std::string& error) {
    Answer(response, status, {{"error", error}});
}

// What the library's own refusals mean, in the API's words.
std::string Trouble(int status) {
    switch (status) {
        case 400: return "the request is malformed";
        case 404: return "no such page";
        case 413: return "the request is too large";
        case 414: return "the address is too long";
        default: return "the request was refused (" + std::to_string(status) + ")";
    }
}

// Compares the whole of both, so that the time taken tells nothing of
// where a guess goes wrong.
bool SameSecret(const std::string& given, const std::string& secret) {
    unsigned difference = given.size() == secret.size() ? 0 : 1;
    for (std::size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(secret[i % secret.size()]);
    return difference == 0;
}

std::string NameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

class StudioServer::Impl {
public:
    Impl(StudioSettings settings, Show show)
        : settings_(std::move(settings)), saved_(std::move(show)), uploads_(settings_.showPath) {
        RememberSources(saved_);
    }

    bool Start(std::string& error) {
        if (!ReadPage(error) || !uploads_.Open(error))
            return false;
        Route();
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ < 0) {
            error = "can't listen on 127.0.0.1: no free port";
            return false;
        }
        allowedHosts_ = {"127.0.0.1:" + std::to_string(port_), "localhost:" + std::to_string(port_)};
        return true;
    }

    int port() const { return port_; }
    const std::string& temporaryFolder() const { return uploads_.temporaryFolder(); }
    void Serve() { server_.listen_after_bind(); }
    void Stop() { server_.stop(); }

private:
    // ---- The page ----

    bool ReadPage(std::string& error) {
        namespace fs = std::filesystem;
        std::error_code code;
        for (fs::directory_iterator entry(settings_.pageFolder, code), end; !code && entry != end;
             entry.increment(code)) {
            const std::string name = entry->path().filename().string();
            const char* type = TypeOf(name);
            if (type == nullptr || !entry->is_regular_file())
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

    // ---- Checks before anything else ----

    // A page elsewhere that points a name of its own at 127.0.0.1 (DNS
    // rebinding) sends its own name as the host.
    bool HostAllowed(const httplib::Request& request) const {
        return allowedHosts_.count(request.get_header_value("Host")) != 0;
    }

    // Writes come from this page only: a browser names the page that sends
    // a request in Origin, and says in Sec-Fetch-Site whether it is another.
    bool SameOrigin(const httplib::Request& request) const {
        if (request.method == "GET" || request.method == "HEAD")
            return true;
        const std::string origin = request.get_header_value("Origin");
        const std::string site = request.get_header_value("Sec-Fetch-Site");
        const bool ownOrigin = origin.empty() || (origin.compare(0, 7, "http://") == 0 &&
                                                  allowedHosts_.count(origin.substr(7)) != 0);
        return ownOrigin && (site.empty() || site == "same-origin" || site == "none");
    }

    bool Authorized(const httplib::Request& request, httplib::Response& response) const {
        const std::string given = request.get_header_value("Authorization");
        if (given.empty()) {
            response.set_header("WWW-Authenticate", "Bearer");
            Refuse(response, 401, "the request carries no token: open the address gtbstudio printed");
            return false;
        }
        if (!SameSecret(given, "Bearer " + settings_.token)) {
            Refuse(response, 403, "the token is wrong: open the address gtbstudio printed");
            return false;
        }
        return true;
    }

    httplib::Server::HandlerResponse Check(const httplib::Request& request, httplib::Response& response) {
        SetSafetyHeaders(response);
        if (!HostAllowed(request)) {
            Refuse(response, 403, "this studio answers at http://127.0.0.1:" + std::to_string(port_) + "/ only");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (!SameOrigin(request)) {
            Refuse(response, 403, "requests from other pages are refused");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (request.path.compare(0, 5, "/api/") == 0 && !Authorized(request, response))
            return httplib::Server::HandlerResponse::Handled;
        return httplib::Server::HandlerResponse::Unhandled;
    }

    // ---- Routes ----

    using Handler = void (Impl::*)(const json& body, httplib::Response& response);

    // A POST whose body must be a JSON object.
    void Post(const char* path, Handler handler) {
        server_.Post(path, [this, handler](const httplib::Request& request, httplib::Response& response) {
            const json body = json::parse(request.body, nullptr, false);
            if (body.is_discarded() || !body.is_object())
                return Refuse(response, 400, "the request's body is not a JSON object");
            (this->*handler)(body, response);
        });
    }

    void Route() {
        server_.set_payload_max_length(settings_.largestUpload);
        server_.set_keep_alive_timeout(2);
        server_.set_pre_routing_handler(
            [this](const httplib::Request& request, httplib::Response& response) { return Check(request, response); });
        server_.set_error_handler([](const httplib::Request&, httplib::Response& response) {
            if (response.body.empty())
                Refuse(response, response.status, Trouble(response.status));
        });
        server_.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            Refuse(response, 500, "the studio could not answer that");
        });
        server_.Get("/api/show", [this](const httplib::Request&, httplib::Response& response) { GetShow(response); });
        server_.Get("/api/options", [](const httplib::Request&, httplib::Response& response) {
            Answer(response, 200, OptionsToJson());
        });
        server_.Get("/api/fonts", [](const httplib::Request&, httplib::Response& response) {
            Answer(response, 200, FontsToJson());
        });
        Post("/api/render", &Impl::RenderOneItem);
        Post("/api/show/render", &Impl::RenderWholeShow);
        Post("/api/save", &Impl::Save);
        Post("/api/build", &Impl::Build);
        server_.Post("/api/upload", [this](const httplib::Request& request, httplib::Response& response) {
            Upload(request, response);
        });
        server_.Get(R"(/[A-Za-z0-9._-]*)", [this](const httplib::Request& request, httplib::Response& response) {
            const auto file = page_.find(request.path);
            if (file == page_.end())
                return Refuse(response, 404, "no such page");
            response.set_content(file->second.bytes, file->second.type.c_str());
        });
    }

    // ---- The show and its pictures ----

    void RememberSources(const Show& show) {
        for (const ShowItem& item : show.items) {
            if (item.kind == ShowItem::Kind::kPicture || item.kind == ShowItem::Kind::kAnimation)
                known_.insert(item.source);
        }
    }

    // The show with each picture's source made the file to read: an upload
    // not yet saved, or a picture the show file names. The page can name
    // no other file on the machine.
    bool Resolve(Show& show, std::string& error) {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (ShowItem& item : show.items) {
            if (item.kind != ShowItem::Kind::kPicture && item.kind != ShowItem::Kind::kAnimation)
                continue;
            const std::string pending = uploads_.PendingPath(item.source);
            if (!pending.empty()) {
                item.source = pending;
            } else if (known_.count(item.source) == 0) {
                error = "item " + std::to_string(item.line) + ": the picture \"" + item.source +
                        "\" is not one of the show's; add it with the Picture button";
                return false;
            }
        }
        return true;
    }

    // The show from the page, with the output folder of the show file.
    bool ShowFrom(const json& body, Show& show, std::string& error) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            show.output = saved_.output;
        }
        const auto given = body.find("show");
        if (given == body.end()) {
            error = "the request holds no show";
            return false;
        }
        return ShowFromJson(*given, show, error);
    }

    PictureRenderer Renderer() {
        return [this](const std::string& path, const RenderOptions& options, RenderedPicture& picture,
                      std::string& error, Progress& progress) {
            const bool rendered = cache_.Render(path, options, picture, error, progress);
            error = uploads_.InSourceTerms(error);
            return rendered;
        };
    }

    // ---- Handlers ----

    void GetShow(httplib::Response& response) {
        const std::lock_guard<std::mutex> lock(mutex_);
        struct stat status;
        Answer(response, 200,
               {{"name", NameOf(settings_.showPath)},
                {"exists", stat(settings_.showPath.c_str(), &status) == 0},
                {"show", ShowToJson(saved_)}});
    }

    void RenderOneItem(const json& body, httplib::Response& response) {
        Show show;
        std::string error;
        show.items.emplace_back();
        const json noDefaults = json::object();
        const auto defaults = body.find("defaults");
        if (!body.contains("item") || !ItemFromJson(body["item"], 1, show.items[0], error) ||
            !DefaultsFromJson(defaults == body.end() ? noDefaults : *defaults, show.defaults, error) ||
            !Resolve(show, error))
            return Refuse(response, 400, error.empty() ? "the request holds no item" : error);
        std::vector<Frame> frames;
        NoProgress quiet;
        if (!RenderItem(show, show.items[0], settings_.showPath, "", frames, error, quiet, Renderer()))
            return Refuse(response, 422, error);
        frames = MergeRepeats(std::move(frames));
        Answer(response, 200, {{"frames", FramesToJson(frames)}, {"milliseconds", TotalDelay(frames)}});
    }

    // The show a request holds, rendered; false once the request is refused.
    bool RenderRequestedShow(const json& body, httplib::Response& response, Show& show, RenderedShow& rendered) {
        std::string error;
        NoProgress quiet;
        const bool read = ShowFrom(body, show, error) && Resolve(show, error);
        if (read && RenderShow(show, settings_.showPath, "", rendered, error, quiet, Renderer()))
            return true;
        Refuse(response, read ? 422 : 400, error);
        return false;
    }

    void RenderWholeShow(const json& body, httplib::Response& response) {
        Show show;
        RenderedShow rendered;
        if (!RenderRequestedShow(body, response, show, rendered))
            return;
        json items = json::array();
        for (const ItemSummary& item : rendered.items)
            items.push_back({{"files", item.files}, {"milliseconds", item.milliseconds}});
        Answer(response, 200,
               {{"frames", FramesToJson(rendered.frames)}, {"items", items},
                {"milliseconds", TotalDelay(rendered.frames)}});
    }

    void Save(const json& body, httplib::Response& response) {
        Show show, resolved;
        std::string error;
        if (!ShowFrom(body, show, error) || !Resolve(resolved = show, error))
            return Refuse(response, 400, error);
        if (!uploads_.Keep(show, error))
            return Refuse(response, 500, error);
        FileError fileError;
        if (!ReplaceFile(settings_.showPath, ShowText(show), fileError))
            return Refuse(response, 500, fileError.Sentence(settings_.showPath));
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            saved_ = show;
            RememberSources(show);
        }
        Answer(response, 200, {{"saved", NameOf(settings_.showPath)}});
    }

    void Build(const json& body, httplib::Response& response) {
        Show show;
        RenderedShow rendered;
        if (!RenderRequestedShow(body, response, show, rendered))
            return;
        std::string error;
        NoProgress quiet;
        const std::string folder = ShowOutputFolder(show, settings_.showPath);
        const FrameSet set = ShowFrameSet(folder, rendered.frames.size(), FrameFormat::kDisplayFile);
        OutputFolder opened;
        if (!OpenShowFolder(folder, InputsAt(ShowInputs(show, settings_.showPath)),
                            "give the show another output folder", opened, error) ||
            !WriteShowFiles(rendered.frames, set, opened, FrameFormat::kDisplayFile, [] {}, error, quiet))
            return Refuse(response, 500, error);
        Answer(response, 200,
               {{"folder", set.prefix}, {"first", set.names.front()}, {"last", set.names.back()},
                {"files", rendered.frames.size()}, {"milliseconds", TotalDelay(rendered.frames)},
                {"strays", StrayShowFiles(set, opened, FrameFormat::kDisplayFile)}});
    }

    void Upload(const httplib::Request& request, httplib::Response& response) {
        const std::string given = httplib::detail::decode_url(request.get_header_value("X-File-Name"), false);
        std::string source, error;
        if (request.body.empty())
            return Refuse(response, 400, "the upload holds no picture");
        if (!uploads_.Add(given, request.body, source, error))
            return Refuse(response, 415, error);
        RenderedPicture picture;
        NoProgress quiet;
        if (!Renderer()(uploads_.PendingPath(source), RenderOptions(), picture, error, quiet)) {
            uploads_.Remove(source);
            return Refuse(response, 422, error);
        }
        Answer(response, 200,
               {{"source", source}, {"kind", picture.frames.size() > 1 ? "animation" : "picture"}});
    }

    StudioSettings settings_;
    httplib::Server server_;
    int port_ = -1;
    std::set<std::string> allowedHosts_;
    std::map<std::string, PageFile> page_;
    std::mutex mutex_;
    Show saved_;                   // the show file as loaded or last saved
    std::set<std::string> known_;  // the pictures it has named
    PictureCache cache_;
    Uploads uploads_;
};

StudioServer::StudioServer(StudioSettings settings, Show show)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(show))) {}

StudioServer::~StudioServer() = default;

bool StudioServer::Start(std::string& error) {
    return impl_->Start(error);
}

int StudioServer::port() const {
    return impl_->port();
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
