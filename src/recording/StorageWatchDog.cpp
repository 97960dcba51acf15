#include "recording/StorageWatchDog.h"

namespace tovik {

StorageWatchDog::StorageWatchDog() = default;

void StorageWatchDog::startStorageWatchDog() { stopped_.store(false); }
void StorageWatchDog::stopStorageWatchDog() { stopped_.store(true); }
void StorageWatchDog::updateFromConfig() {}
void StorageWatchDog::checkUBAEnabled() {}
void StorageWatchDog::checkVideoSize() {}

}  // namespace tovik
