#ifndef QUORVANE_HOST_ENGINE_PROJECT_H_
#define QUORVANE_HOST_ENGINE_PROJECT_H_

#include <string>
#include <vector>

// What the engine needs to start: the asset folder, the ICU data file and the
// application library below one base folder, and the entry point with its
// arguments. Every engine option stays at its default.
class EngineProject {
 public:
  // A relative base folder is resolved by the engine against the folder of
  // the program file.
  explicit EngineProject(const std::wstring& base_path);

  const std::wstring& assets_path() const { return assets_path_; }
  const std::wstring& icu_data_path() const { return icu_data_path_; }
  const std::wstring& app_library_path() const { return app_library_path_; }

  // Empty: the default entry point.
  const std::string& entrypoint() const { return entrypoint_; }
  void set_entrypoint(std::string entrypoint) { entrypoint_ = std::move(entrypoint); }

  const std::vector<std::string>& entrypoint_arguments() const { return entrypoint_arguments_; }
  void set_entrypoint_arguments(std::vector<std::string> arguments) { entrypoint_arguments_ = std::move(arguments); }

 private:
  std::wstring assets_path_;
  std::wstring icu_data_path_;
  std::wstring app_library_path_;
  std::string entrypoint_;
  std::vector<std::string> entrypoint_arguments_;
};

#endif  // QUORVANE_HOST_ENGINE_PROJECT_H_
