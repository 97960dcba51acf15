#include "devtools/TovikDevToolManager.h"

namespace tovik {

TovikDevToolManager& TovikDevToolManager::sharedManager() {
    static TovikDevToolManager* instance = new TovikDevToolManager();
    return *instance;
}

void TovikDevToolManager::showTovikToolAlert() { alertRequests_.fetch_add(1); }

}  // namespace tovik
