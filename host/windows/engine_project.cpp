#include "engine_project.h"

namespace {
// Fixed by the engine's tooling: the assets sit in this folder of the project.
constexpr const wchar_t kAssetFolderName[] = L"assets";
}  // namespace

EngineProject::EngineProject(const std::wstring& base_path) {
  assets_path_ = base_path + L"\\" + kAssetFolderName;
  icu_data_path_ = base_path + L"\\icudtl.dat";
  app_library_path_ = base_path + L"\\app.so";
}
