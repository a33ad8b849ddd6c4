/*
 * Caches decoded, fitted pictures under a key built from the file's stat data and the geometry
 * options. Decode checks the cache with Find and decodes only on a miss, then keeps the result
 * with Store. One mutex guards the list in Find and Store, but it is not held while decoding.
 */
#include "studio/picture_cache.h"

#include <sys/stat.h>

namespace {

// The file as it is now, and the fitting: a changed file or another fit is
// another picture.
bool KeyOf(const std::string& path, const GeometryOptions& geometry, std::string& key) {
    // Device, inode, size and mtime to the nanosecond all go into the key, so a file that was
    // replaced or rewritten gets a new key.
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return false;
    key = path + '\n' + std::to_string(status.st_dev) + ':' + std::to_string(status.st_ino) + ':' +
          std::to_string(status.st_size) + ':' + std::to_string(status.st_mtim.tv_sec) + '.' +
          std::to_string(status.st_mtim.tv_nsec) + '\n' + std::to_string(static_cast<int>(geometry.fit)) + ':' +
          std::to_string(geometry.fitGiven) + ':' + std::to_string(static_cast<int>(geometry.gravity)) + ':' +
          std::to_string(geometry.trim) + ':' + std::to_string(geometry.sample) + ':' +
          std::to_string(geometry.keepMargin) + "/" + std::to_string(geometry.inset) + '/' +
          std::to_string(geometry.clip.fps) + ':' + std::to_string(geometry.clip.start) + ':' +
          std::to_string(geometry.clip.duration);
    return true;
}

}  // namespace

bool PictureCache::Decode(const std::string& path, const GeometryOptions& geometry,
                          std::shared_ptr<const LoadedPicture>& picture, std::string& error, Progress& progress) {
    std::string key;
    // When stat fails, the cache is skipped and DecodePicture meets the same file and reports its
    // own error.
    if (!KeyOf(path, geometry, key))
        return DecodePicture(path, geometry, picture, error, progress);  // which says why it can't be read
    picture = Find(key);
    if (picture != nullptr)
        return true;
    if (!DecodePicture(path, geometry, picture, error, progress))
        return false;
    Store(key, picture);
    return true;
}

// A hit is spliced to the front, so the back of the list is always the least recently used entry.
std::shared_ptr<const LoadedPicture> PictureCache::Find(const std::string& key) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
        if (entry->key == key) {
            entries_.splice(entries_.begin(), entries_, entry);
            return entries_.front().picture;
        }
    }
    return nullptr;
}

// The new entry goes first and eviction takes from the back. With 13 entries and a limit of 12,
// the oldest goes. `entries_.size() > 1` keeps the new picture even when its frames alone pass
// frames_.
void PictureCache::Store(const std::string& key, std::shared_ptr<const LoadedPicture> picture) {
    const std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_front({key, std::move(picture)});
    std::size_t frames = 0;
    for (const Entry& entry : entries_)
        frames += entry.picture->frames.size();
    while (entries_.size() > 1 && (entries_.size() > pictures_ || frames > frames_)) {
        frames -= entries_.back().picture->frames.size();
        entries_.pop_back();
    }
}
