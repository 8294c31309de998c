// The two places secrets are kept: the session's Secret Service, or an
// owner-only file encrypted under an owner-only key. Plain C++ (no Qt), so
// the Secret Service side can include GLib without Qt's keywords in the way.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace qvsecure {

class Store {
 public:
  virtual ~Store() = default;
  virtual const char* name() const = 0;
  // Each call returns false and fills *error when the store cannot answer.
  virtual bool read(const std::string& key, std::optional<std::string>* value, std::string* error) = 0;
  virtual bool write(const std::string& key, const std::string& value, std::string* error) = 0;
  virtual bool remove(const std::string& key, std::string* error) = 0;
  virtual bool readAll(std::map<std::string, std::string>* values, std::string* error) = 0;
  virtual bool removeAll(std::string* error) = 0;
};

// The file store in the folder (created owner-only when missing).
std::unique_ptr<Store> makeFileStore(const std::string& folder);
// The Secret Service of the session, or null when the session offers none.
std::unique_ptr<Store> makeSecretServiceStore();

}  // namespace qvsecure
