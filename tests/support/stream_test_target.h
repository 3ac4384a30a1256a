// The SDL stream as a target for the sweeps: a TestStream, rewritten in place,
// with its write, seek and read faults.
#ifndef QUARVEL_TESTS_STREAM_TEST_TARGET_H
#define QUARVEL_TESTS_STREAM_TEST_TARGET_H

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "helpers.h"
#include "test_stream.h"
#include "test_target.h"

// The exported call that opens a test stream: the one line that changes for
// an SDL whose streams open through another call.
inline FilePtr openStream(TestStream& stream) { return open(stream.rw()); }

class StreamTestTarget : public TestTarget {
 public:
  explicit StreamTestTarget(std::string content) {
    // Room enough that the library's writes never make the stream allocate:
    // the out-of-memory sweep must count only the library's allocations.
    std::string bytes;
    bytes.reserve(std::max<std::size_t>(1 << 16, content.size()));
    bytes = content;
    stream_.setBytes(std::move(bytes));
  }

  static std::unique_ptr<TestTarget> make(std::string content) {
    return std::make_unique<StreamTestTarget>(std::move(content));
  }

  FilePtr open() override {
    stream_.setPosition(0);
    return openStream(stream_);
  }
  std::string bytes() const override { return stream_.bytes(); }
  bool pads() const override { return true; }
  Counters counters() const override { return {stream_.writes, stream_.seeks, std::nullopt}; }

  std::vector<FaultFamily> faultFamilies() const override {
    std::vector<FaultFamily> families(3);
    // Every byte the save writes, its padding included: the stream takes
    // only k bytes for as long as the call lasts (the rewrite of the last
    // document included), or one write takes k bytes and reports an error
    // and the next works.
    families[kWrites] = {"EveryByteOfEverySaveFails", "write", FaultEffect::saveFails, 2,
                         [](const CallTrace& call) {
                           return call.saves ? static_cast<long>(call.after.size()) : 0L;
                         }};
    families[kSeeks] = {
        "EverySeekIsRefused", "seek", FaultEffect::either, 1, [](const CallTrace& call) {
          return static_cast<long>(*call.countersAfter.seeks - *call.countersBefore.seeks);
        }};
    // A read error at every offset of the content an open reads, with reads
    // of any length and of one byte. SDL 2 alone reports a read error as the
    // end of the stream: there, at the very end, the two cannot be told apart.
    families[kReads] = {"EveryOffsetOfEveryLoadReportsAReadError", "read", FaultEffect::openFails,
                        2, [](const CallTrace& call) {
                          if (!call.opens) return 0L;
                          return static_cast<long>(call.before.size()) +
                                 (SDL_MAJOR_VERSION != 2 ? 1 : 0);
                        }};
    return families;
  }

  void arm(const FaultPoint& point) override {
    const auto at = static_cast<std::size_t>(point.at);
    switch (point.family) {
      case kWrites:
        stream_.writeLimit = at;
        if (point.variant == 1) {
          stream_.writeErrorAtLimit = true;
          stream_.limitedWriteNumber = stream_.writes;
        }
        break;
      case kSeeks:
        stream_.refuseSeekNumber = stream_.seeks + point.at;
        break;
      case kReads:
        stream_.readErrorAt = at;
        stream_.oneByteReads = point.variant == 1;
        break;
    }
  }

  void lift() override {
    stream_.writeLimit = std::string::npos;
    stream_.writeErrorAtLimit = false;
    stream_.limitedWriteNumber = -1;
    stream_.refuseSeekNumber = -1;
    stream_.readErrorAt = std::string::npos;
    stream_.oneByteReads = false;
  }

 private:
  // The families, by their place in faultFamilies().
  enum Family : std::size_t { kWrites, kSeeks, kReads };

  TestStream stream_;
};

#endif
