// What the tests that reach inside the library read of a handle that its own
// interface keeps to itself. Only tests and fuzz targets include this header.
#ifndef QUARVEL_HANDLE_HANDLE_TEST_HELPER_H
#define QUARVEL_HANDLE_HANDLE_TEST_HELPER_H

#include <cstddef>

#include "handle/batch.h"
#include "handle/handle.h"

namespace quarvel {

class HandleTestHelper {
 public:
  // The document in memory.
  static const Document& document(const QVL_File& file) { return *file.document_; }

  // How many edits the open batch keeps to take back; 0 without one.
  static std::size_t batchEdits(const QVL_File& file) {
    return file.batch_ ? file.batch_->edits.size() : 0;
  }
};

}  // namespace quarvel

#endif
