#pragma once

#include <string>

namespace quillark {

// What the server-list loader reports while it works, for whoever shows the
// program's progress. Called on the loader's thread.
class LoadProgress {
  public:
    virtual ~LoadProgress() = default;
    virtual void DownloadingCatalogue() {}
    // The catalogue could not be read: the reason with the failing address.
    virtual void CatalogueFailed(const std::string& reason) { (void)reason; }
    // The catalogue has been read: its regions are about to enter the board.
    virtual void CatalogueRead() {}
    // `located` of `total` hosts have their location line (found or failed).
    virtual void LocatingHosts(int located, int total) {
        (void)located;
        (void)total;
    }
    // The location lookups have ended: why the service could not be asked,
    // with the failing address, empty when it answered every request; and
    // how many hosts it located.
    virtual void LocationsLookedUp(const std::string& failure, int located) {
        (void)failure;
        (void)located;
    }
};

}  // namespace quillark
