// Pictures decoded and fitted once, kept for the next change: moving the
// threshold or changing the dither tones the kept grey frames again, and
// decodes nothing. A picture is known by its file (which must not have
// changed since) and by every option that decides its fitting.
#ifndef XBM2GTB_PICTURE_CACHE_H
#define XBM2GTB_PICTURE_CACHE_H

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "render/render.h"

class PictureCache {
public:
    // At most `pictures` are kept, and no more frames than `frames` in all
    // (a frame takes about 7 KB) unless the last one kept has more.
    explicit PictureCache(std::size_t pictures = 12, std::size_t frames = 20000)
        : pictures_(pictures), frames_(frames) {}

    // As DecodePicture, through the kept decoding when there is one.
    bool Decode(const std::string& path, const GeometryOptions& geometry, std::shared_ptr<const LoadedPicture>& picture,
                std::string& error, Progress& progress);

private:
    struct Entry {
        std::string key;
        std::shared_ptr<const LoadedPicture> picture;
    };

    std::shared_ptr<const LoadedPicture> Find(const std::string& key);
    void Store(const std::string& key, std::shared_ptr<const LoadedPicture> picture);

    std::size_t pictures_;
    std::size_t frames_;
    std::mutex mutex_;
    std::list<Entry> entries_;  // the most recently used first
};

#endif
