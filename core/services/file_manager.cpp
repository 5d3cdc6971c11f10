/*
 * Prepares the two directories the core stores files in and keeps the install marker as a
 * directory next to the data files. The free functions at the end forward through one process-wide
 * holder to the manager given to file_manager_set_instance, so that call has to come first for
 * them to have an effect.
 */
#include "core/services/file_manager.h"

#include <utility>
#include <vector>

#include "core/foundation/process_instance.h"

namespace libkestrun {
namespace {

const char kInstallMarker[] = "AppHasBeenInstalledAndRunOnDevice";

ProcessInstance<FileManager> fileManagerInstance;

}  // namespace

FileManager::FileManager(std::string data_directory, std::string resource_directory,
                         std::shared_ptr<FileUtility> file_utility)
    : data_directory_(std::move(data_directory)),
      resource_directory_(std::move(resource_directory)),
      file_utility_(std::move(file_utility)) {}

void FileManager::initialize() {
  file_utility_->ensure_directory(data_directory_);
  file_utility_->ensure_directory(resource_directory_);
  // The sweep lists the data directory, so it runs only after that directory has been ensured.
  _removeImageFiles();
}

void FileManager::_removeImageFiles() {
  std::shared_ptr<std::vector<std::string>> names = file_utility_->list_directory(data_directory_);
  for (const std::string& name : *names) {
    // Listed entries are bare names: the image test sees only the name, and the removal needs it
    // joined to the directory.
    if (file_utility_->is_image_file(name)) file_utility_->remove(file_utility_->join(data_directory_, name));
  }
}

std::string FileManager::marker_path() const { return file_utility_->join(data_directory_, kInstallMarker); }

// Ensuring the directory is the whole write, so marking a second time changes nothing.
void FileManager::markAppInstalled() { file_utility_->ensure_directory(marker_path()); }

bool FileManager::isAppInstalled() { return file_utility_->exists(marker_path()); }

void file_manager_set_instance(std::shared_ptr<FileManager> manager, const void* setter) {
  fileManagerInstance.set(std::move(manager), setter);
}
std::string file_manager_get_data_directory() {
  return fileManagerInstance.call(&FileManager::getDataDirectory);
}
std::string file_manager_get_resource_directory() {
  return fileManagerInstance.call(&FileManager::getResourceDirectory);
}
void file_manager_initialize() { fileManagerInstance.call(&FileManager::initialize); }
void file_manager_reinitialize() { fileManagerInstance.call(&FileManager::reinitialize); }
void file_manager_mark_app_installed() { fileManagerInstance.call(&FileManager::markAppInstalled); }
bool file_manager_is_app_installed() { return fileManagerInstance.call(&FileManager::isAppInstalled); }

}  // namespace libkestrun
