#pragma once
// Keeps the library's video folder within the configured storage allowance. Until the storage
// control lands it only keeps its started/stopped state and never measures or deletes anything.
#include <atomic>

namespace tovik {

class StorageWatchDog {
public:
    StorageWatchDog();

    void startStorageWatchDog();
    void stopStorageWatchDog();
    void updateFromConfig();
    // True while no check timer runs.
    bool stopped() const { return stopped_.load(); }
    // Clears the configuration's forced stop once storage is back under the allowance.
    void checkUBAEnabled();
    void checkVideoSize();

private:
    std::atomic<bool> stopped_{true};
};

}  // namespace tovik
