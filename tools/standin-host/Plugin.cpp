/*
 * Wraps the plug-in DLL. Load fetches the record from its export, Init completes the record and
 * runs init once, Config and Quit run only after Init, and Quit runs only once. Unload drops the
 * record and frees the module, and the destructor also calls it.
 */
#include "Plugin.h"

namespace standin {

bool Plugin::Load(const std::wstring& path) {
  module_ = LoadLibraryW(path.c_str());
  if (!module_) {
    problem_ = L"cannot load " + path + L" (error " + std::to_wstring(GetLastError()) + L")";
    return false;
  }
  using GetRecord = PluginRecord* (*)();
  // Through void* because FARPROC and the export's real type are unrelated function types.
  auto get = reinterpret_cast<GetRecord>(
      reinterpret_cast<void*>(GetProcAddress(module_, "winampGetGeneralPurposePlugin")));
  if (!get) {
    problem_ = path + L" has no winampGetGeneralPurposePlugin export";
    Unload();
    return false;
  }
  record_ = get();
  // All three entry points are required because Config and Quit call them without checking.
  if (!record_ || !record_->init || !record_->config || !record_->quit) {
    problem_ = path + L" returned no usable plug-in record";
    record_ = nullptr;
    Unload();
    return false;
  }
  return true;
}

int Plugin::Init(HWND host) {
  // A later call returns the first result without running init again.
  if (!record_ || initialised_) return initResult_;
  // These are filled in before init runs, so the plug-in already has them during init.
  record_->parentWindow = host;
  record_->instance = module_;
  initialised_ = true;
  initResult_ = record_->init();
  return initResult_;
}

void Plugin::Config() {
  if (!initialised_ || quitCalled_) return;
  ++configCalls_;
  record_->config();
}

void Plugin::Quit() {
  if (!initialised_ || quitCalled_) return;
  quitCalled_ = true;
  record_->quit();
}

void Plugin::Unload() {
  record_ = nullptr;
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
}

std::string Plugin::Description() const {
  return record_ && record_->description ? record_->description : "";
}

}  // namespace standin
