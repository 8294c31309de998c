// Secrets in one file, "secure_storage.bin": a magic, a random nonce and the
// crypto_secretbox of the JSON-free key/value list, under a 32-byte key in
// "secure_storage.key". Both files are the owner's alone (0600) in a folder
// that is the owner's alone (0700); every write replaces the file atomically.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "stores.h"

namespace qvsecure {
namespace {

// Keeps a whole string map in one encrypted file: a lookup loads and decrypts all of it, and a
// change encrypts and rewrites all of it, so no decoded copy stays in the object between calls.
// Reads and changes go through load and save, which lean on the free functions above the class for
// disk access and length fields. The key is the one secret kept in memory, fetched by loadKey when
// data must first be opened or saved. Objects come from makeFileStore, because libsodium must be
// initialised before its other calls.
constexpr char kMagic[] = "QVSS1";
constexpr size_t kMagicSize = 5;

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// A file that does not exist counts as success with *missing set, so load can start empty and
// loadKey can decide whether to make a key. Other failures return false with *error filled.
bool readWhole(const std::string& path, std::vector<unsigned char>* out, bool* missing, std::string* error) {
  *missing = false;
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) {
      *missing = true;
      return true;
    }
    *error = errnoText("cannot open " + path);
    return false;
  }
  struct stat st {};
  // Checks the opened descriptor, not the path, so the answer is about the very file that is read
  // below.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    *error = path + " is not a file of this user";
    return false;
  }
  // Someone widened the permissions: narrow them again before use.
  if (st.st_mode & 077) ::fchmod(fd, 0600);
  out->clear();
  unsigned char buf[4096];
  for (;;) {
    // A read may return fewer bytes than asked, so the loop goes on until 0 marks the end; a call
    // broken off by a signal is simply repeated.
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      *error = errnoText("cannot read " + path);
      return false;
    }
    if (n == 0) break;
    out->insert(out->end(), buf, buf + n);
  }
  ::close(fd);
  return true;
}

// Writes to a fresh owner-only file beside the target, syncs it and renames
// it over the target, so a crash leaves either the old or the new file.
bool writeAtomically(const std::string& folder, const std::string& path, const unsigned char* data, size_t size,
                     std::string* error) {
  // The process id keeps two processes from sharing a temporary name. A leftover of the same name
  // is unlinked first, since O_EXCL refuses an existing file.
  const std::string tmp = path + ".tmp" + std::to_string(::getpid());
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    *error = errnoText("cannot create " + tmp);
    return false;
  }
  size_t done = 0;
  while (done < size) {
    // A write may take only part of the data; done marks where the next one resumes.
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = errnoText("cannot write " + tmp);
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    *error = errnoText("cannot finish " + tmp);
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    *error = errnoText("cannot replace " + path);
    ::unlink(tmp.c_str());
    return false;
  }
  // Syncing the folder makes the rename itself last through a power cut. The new file is already
  // in place here, so a folder that cannot be opened does not turn the write into a failure.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// Four bytes, lowest first, whatever the machine's own byte order: 258 becomes 2, 1, 0, 0.
// getLength is the exact reverse.
void putLength(std::vector<unsigned char>* out, uint32_t n) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<unsigned char>(n >> (8 * i)));
}
// Moves *pos past the four bytes on success and leaves it alone when fewer than four remain.
bool getLength(const std::vector<unsigned char>& in, size_t* pos, uint32_t* n) {
  if (*pos + 4 > in.size()) return false;
  *n = 0;
  for (int i = 0; i < 4; ++i) *n |= static_cast<uint32_t>(in[*pos + i]) << (8 * i);
  *pos += 4;
  return true;
}

class FileStore final : public Store {
 public:
  explicit FileStore(std::string folder)
      : folder_(std::move(folder)),
        keyPath_(folder_ + "/secure_storage.key"),
        dataPath_(folder_ + "/secure_storage.bin") {}

  const char* name() const override { return "file"; }

  // An absent key is not an error: the call returns true with *value empty.
  bool read(const std::string& key, std::optional<std::string>* value, std::string* error) override {
    std::map<std::string, std::string> all;
    if (!load(&all, error)) return false;
    auto it = all.find(key);
    if (it == all.end())
      value->reset();
    else
      *value = it->second;
    return true;
  }
  bool write(const std::string& key, const std::string& value, std::string* error) override {
    std::map<std::string, std::string> all;
    // Stop when the old contents cannot be loaded; saving anyway would replace every other entry
    // with this one alone.
    if (!load(&all, error)) return false;
    all[key] = value;
    return save(all, error);
  }
  bool remove(const std::string& key, std::string* error) override {
    std::map<std::string, std::string> all;
    if (!load(&all, error)) return false;
    // Nothing was erased, so the file need not be rewritten, and removing an absent key succeeds.
    if (!all.erase(key)) return true;
    return save(all, error);
  }
  bool readAll(std::map<std::string, std::string>* values, std::string* error) override { return load(values, error); }
  // Saves an empty list without loading the old one, so it does not depend on the old data being
  // readable. The key file stays.
  bool removeAll(std::string* error) override { return save({}, error); }

 private:
  bool ensureFolder(std::string* error) {
    // Every missing level owner-only.
    for (size_t i = 1; i <= folder_.size(); ++i) {
      // Cuts the path at each slash and at its end: "/a/b" makes "/a" at i = 2 and "/a/b" at i =
      // 4. Starting at 1 skips the leading slash.
      if (i == folder_.size() || folder_[i] == '/') {
        const std::string part = folder_.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
          *error = errnoText("cannot create " + part);
          return false;
        }
      }
    }
    struct stat st {};
    // mkdir also reports EEXIST for something that is not a folder, so the kind is checked here.
    if (::stat(folder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      *error = folder_ + " is not a folder";
      return false;
    }
    if (st.st_uid == ::geteuid() && (st.st_mode & 077)) ::chmod(folder_.c_str(), 0700);
    return true;
  }

  // True does not promise a key: with create false and no key file it returns true and haveKey_
  // stays false, which load checks. Only save passes create as true, so reading never makes a key.
  bool loadKey(bool create, std::string* error) {
    if (haveKey_) return true;
    if (!ensureFolder(error)) return false;
    std::vector<unsigned char> bytes;
    bool missing = false;
    if (!readWhole(keyPath_, &bytes, &missing, error)) return false;
    if (missing) {
      if (!create) return true;
      randombytes_buf(key_, sizeof key_);
      int fd = ::open(keyPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd < 0) {
        // Another process made it first: use that one.
        if (errno == EEXIST) return loadKey(create, error);
        *error = errnoText("cannot create " + keyPath_);
        return false;
      }
      const bool ok = ::write(fd, key_, sizeof key_) == static_cast<ssize_t>(sizeof key_) && ::fsync(fd) == 0;
      ::close(fd);
      // A partly written key must not stay behind, or later calls would reject it as "is not a
      // key".
      if (!ok) {
        ::unlink(keyPath_.c_str());
        *error = "cannot write " + keyPath_;
        return false;
      }
      haveKey_ = true;
      return true;
    }
    if (bytes.size() != sizeof key_) {
      *error = keyPath_ + " is not a key";
      return false;
    }
    std::memcpy(key_, bytes.data(), sizeof key_);
    // The key now lives in key_, so the passing copy is wiped.
    sodium_memzero(bytes.data(), bytes.size());
    haveKey_ = true;
    return true;
  }

  // False means the disk or the key file gave an error, and the data file stays where it is. A
  // missing data file, or one that cannot be decrypted or decoded, gives true and an empty map.
  bool load(std::map<std::string, std::string>* out, std::string* error) {
    out->clear();
    if (!ensureFolder(error)) return false;
    std::vector<unsigned char> file;
    bool missing = false;
    if (!readWhole(dataPath_, &file, &missing, error)) return false;
    if (missing) return true;
    if (!loadKey(false, error)) return false;
    const size_t head = kMagicSize + crypto_secretbox_NONCEBYTES;
    std::vector<unsigned char> plain;
    // The size test comes first because the subtraction below would wrap on a shorter file. The
    // least is 5 + 24 + 16 = 45 bytes: magic, nonce and authentication tag.
    bool ok = haveKey_ && file.size() >= head + crypto_secretbox_MACBYTES &&
              std::memcmp(file.data(), kMagic, kMagicSize) == 0;
    if (ok) {
      plain.resize(file.size() - head - crypto_secretbox_MACBYTES);
      // Also verifies the tag, so a changed byte or a different key fails here instead of giving
      // wrong text.
      ok = crypto_secretbox_open_easy(plain.data(), file.data() + head, file.size() - head, file.data() + kMagicSize,
                                      key_) == 0;
    }
    if (ok) ok = decode(plain, out);
    sodium_memzero(plain.data(), plain.size());
    if (!ok) {
      // Not ours to read (lost key, damaged file): keep it aside for a person
      // to look at and start empty, rather than failing every sign-in.
      const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
      ::rename(dataPath_.c_str(), (dataPath_ + ".unreadable-" + std::to_string(stamp)).c_str());
      out->clear();
    }
    return true;
  }

  bool save(const std::map<std::string, std::string>& all, std::string* error) {
    // The key is on disk before any data is encrypted under it.
    if (!ensureFolder(error) || !loadKey(true, error)) return false;
    std::vector<unsigned char> plain;
    putLength(&plain, static_cast<uint32_t>(all.size()));
    for (const auto& [k, v] : all) {
      putLength(&plain, static_cast<uint32_t>(k.size()));
      plain.insert(plain.end(), k.begin(), k.end());
      putLength(&plain, static_cast<uint32_t>(v.size()));
      plain.insert(plain.end(), v.begin(), v.end());
    }
    std::vector<unsigned char> file(kMagicSize + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                    plain.size());
    std::memcpy(file.data(), kMagic, kMagicSize);
    unsigned char* nonce = file.data() + kMagicSize;
    // A new nonce for every save: secretbox must not use the same nonce twice with one key, and
    // the key here stays the same.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    // Writes the tag and then the ciphertext right after the nonce, filling the buffer exactly. An
    // empty map gives 45 + 4 = 49 bytes.
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, plain.data(), plain.size(), nonce, key_);
    sodium_memzero(plain.data(), plain.size());
    return writeAtomically(folder_, dataPath_, file.data(), file.size(), error);
  }

  // Reads what save wrote: a count, then length and bytes for each key and value. One entry "a" =
  // "hi" takes 4 + 4 + 1 + 4 + 2 = 15 bytes. On false, *out may hold the entries read so far,
  // which load clears.
  static bool decode(const std::vector<unsigned char>& in, std::map<std::string, std::string>* out) {
    size_t pos = 0;
    uint32_t count = 0;
    if (!getLength(in, &pos, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t n = 0;
      if (!getLength(in, &pos, &n) || pos + n > in.size()) return false;
      std::string k(reinterpret_cast<const char*>(in.data() + pos), n);
      pos += n;
      if (!getLength(in, &pos, &n) || pos + n > in.size()) return false;
      std::string v(reinterpret_cast<const char*>(in.data() + pos), n);
      pos += n;
      (*out)[k] = std::move(v);
    }
    // Bytes left over after the last entry also mean the list is damaged.
    return pos == in.size();
  }

  // The order matters: members are initialised as declared, and both paths are built from folder_.
  std::string folder_, keyPath_, dataPath_;
  // Holds the stored key only while haveKey_ is true; wiped when the store is destroyed.
  unsigned char key_[crypto_secretbox_KEYBYTES] = {};
  bool haveKey_ = false;

 public:
  ~FileStore() override { sodium_memzero(key_, sizeof key_); }
};

}  // namespace

std::unique_ptr<Store> makeFileStore(const std::string& folder) {
  // Negative means failure; a library that is already initialised returns 1, which is fine here.
  if (sodium_init() < 0) return nullptr;
  return std::make_unique<FileStore>(folder);
}

}  // namespace qvsecure
