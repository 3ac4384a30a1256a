// SDL3's storage as a target for the sweeps: a file of a TestStorage, opened
// with QVL_LoadStorage and replaced on every save, with a fault family for
// each storage call the library makes. SDL3 only.
#ifndef QUARVEL_TESTS_STORAGE_TEST_TARGET_H
#define QUARVEL_TESTS_STORAGE_TEST_TARGET_H

#include <memory>
#include <string>
#include <vector>

#include "helpers.h"
#include "test_storage.h"
#include "test_target.h"

class StorageTestTarget : public TestTarget {
 public:
  static constexpr const char* kPath = "saves/settings.xml";

  explicit StorageTestTarget(std::string content) {
    if (!content.empty()) storage_.setFile(kPath, content);
  }

  static std::unique_ptr<TestTarget> make(std::string content) {
    return std::make_unique<StorageTestTarget>(std::move(content));
  }

  FilePtr open() override { return FilePtr(QVL_LoadStorage(storage_.storage(), kPath)); }
  std::string bytes() const override { return storage_.file(kPath).value_or(""); }
  bool pads() const override { return false; }
  Counters counters() const override {
    return {static_cast<int>(storage_.calls[TestStorage::write]), std::nullopt, std::nullopt};
  }

  std::vector<FaultFamily> faultFamilies() const override {
    // Each save makes one call of each of ready, space, write and rename; an
    // open calls ready, then info, then read for a file that is there, or
    // list for one that is not. (The scenario's files are never empty.)
    const auto perSave = [](const CallTrace& call) {
      return static_cast<long>(*call.countersAfter.writes - *call.countersBefore.writes);
    };
    const auto perOpen = [](const CallTrace& call) { return call.opens ? 1L : 0L; };
    const auto perOpenOfAFile = [](const CallTrace& call) {
      return call.opens && !call.before.empty() ? 1L : 0L;
    };
    std::vector<FaultFamily> families(kFamilies);
    families[kReadyAtOpen] = {"AnOpenFindsTheStorageNotReady", "ready", FaultEffect::openFails, 1,
                              perOpen};
    // The file's info fails, or the listing of its folder, or both. A file
    // is missing only when its folder can be listed without it: an open
    // that cannot tell fails, and one of a file that is there must never
    // start empty, which the next save would show. (Without a file the
    // failed info is the storage's own answer, and the open goes on.)
    families[kInfo] = {"EveryOpenCannotTellWhetherTheFileIsThere", "info", FaultEffect::either, 3,
                       perOpen};
    families[kRead] = {"EveryOpenOfAFileCannotReadIt", "read", FaultEffect::openFails, 1,
                       perOpenOfAFile};
    families[kReadyAtSave] = {"EverySaveFindsTheStorageNotReady", "ready", FaultEffect::saveFails,
                              1, perSave};
    families[kSpace] = {"EverySaveFindsTooLittleSpace", "space", FaultEffect::saveFails, 1,
                        perSave};
    // Variants: nothing written or half the bytes; with the removal of the
    // temporary file working or failing too.
    families[kWrite] = {"EveryWriteOfEverySaveFails", "write", FaultEffect::saveFails, 4, perSave};
    families[kRename] = {"EveryRenameOfEverySaveFails", "rename", FaultEffect::saveFails, 2,
                         perSave};
    return families;
  }

  void arm(const FaultPoint& point) override {
    auto failNext = [&](TestStorage::Call call) {
      storage_.failNumber[call] = storage_.calls[call] + point.at;
    };
    switch (point.family) {
      case kReadyAtOpen:
      case kReadyAtSave:
        failNext(TestStorage::ready);
        break;
      case kInfo:
        if (point.variant != 2) failNext(TestStorage::info);
        if (point.variant != 0) failNext(TestStorage::list);
        break;
      case kRead:
        failNext(TestStorage::read);
        break;
      case kSpace:
        failNext(TestStorage::space);
        break;
      case kWrite:
        failNext(TestStorage::write);
        storage_.partialWrites = point.variant % 2 == 1;
        if (point.variant >= 2) storage_.failAll[TestStorage::remove] = true;
        break;
      case kRename:
        failNext(TestStorage::rename);
        if (point.variant == 1) storage_.failAll[TestStorage::remove] = true;
        break;
    }
  }

  void lift() override { storage_.lift(); }

 private:
  // The families, by their place in faultFamilies().
  enum Family : std::size_t {
    kReadyAtOpen,
    kInfo,
    kRead,
    kReadyAtSave,
    kSpace,
    kWrite,
    kRename,
    kFamilies
  };

  TestStorage storage_;
};

#endif
