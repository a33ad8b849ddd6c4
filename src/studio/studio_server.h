// The studio's server: the page's files and a JSON API on 127.0.0.1, for
// the one person who holds the secret token. Every request comes through
// the door, which reads it within its limits and checks its signature;
// every preview is rendered by the same code as gtbmake's files, through
// kept decodings; saving writes the show file, building writes the show's
// files as gtbmake -show does.
//
// The API, every call signed with the token (see signature.h), each at
// its one plain path (MakeRoutes holds the same list):
//   GET  /api/alive           nothing but a signed answer: the studio is there
//   GET  /api/show            the show as loaded or last saved, and its name
//   GET  /api/show/from-disk  the show file as it is on disk now
//   GET  /api/options         the option table; GET /api/fonts the fonts;
//   GET  /api/gallery         the gallery's entries with their frames
//   POST /api/render          {"item", "defaults"}: one pass of one item
//   POST /api/original        {"item", "defaults"}: its picture as placed
//   POST /api/show/render     {"show"}: the whole show, as it would be built
//   POST /api/export          {"format", and an item or "show"}: a GIF or WebP
//   POST /api/stamp           {"text", "font"}: a word's rows, for drawing
//   POST /api/upload          a picture's bytes, its name in X-File-Name
//   POST /api/upload/font     a font file's bytes, its name in X-File-Name
//   POST /api/save            {"show"}: writes the show file
//   POST /api/build           {"show"}: writes the show's display files
//   POST /api/output          {"output"}: whether Build could make that folder
//   POST /api/task            {"task"}: how far a render, an upload's reading
//                             or a build sent with X-Task: TASK is
//   POST /api/task/stop       {"task"}: stops it; its request is refused (409)
// Answers are JSON; a refusal is {"error": "one sentence"} with a 4xx or 5xx.
#ifndef XBM2GTB_STUDIO_SERVER_H
#define XBM2GTB_STUDIO_SERVER_H

#include <memory>
#include <string>

#include "show/show.h"

struct StudioSettings {
    std::string showPath;    // where the show is read from and saved to
    std::string pageFolder;  // the page's files
    std::string token;       // the secret every API call is signed with
    std::size_t largestUpload = 64u << 20;
};

class StudioServer {
public:
    StudioServer(StudioSettings settings, Show show);
    ~StudioServer();

    // Reads the page, makes the temporary folder, and takes its address
    // and a free port. False with a one-line reason.
    bool Start(std::string& error);
    // "127.41.7.201:38615", the page's host.
    const std::string& host() const;
    const std::string& temporaryFolder() const;
    // Whether another studio has the same show file open.
    bool shared() const;

    // Answers requests until Stop is called (from any thread).
    void Serve();
    void Stop();

    // After Serve: waits for a save or a build under way to finish, and
    // lets none begin.
    void FinishWrites();

    // Whether a request is still being answered (a long render, say).
    bool Busy() const;

    // Removes the temporary folder and the uploads in it now.
    void RemoveTemporaryFolder();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

#endif
