// Sets through QVL_Load, each a locked, flushed replacement of the file, next
// to the cheapest durable replacement done with libxml2 directly and, the
// same replacement, with the peers' text.
#ifndef QUARVEL_BENCH_FILE_SETS_H
#define QUARVEL_BENCH_FILE_SETS_H

#include <cstddef>

namespace bench {

// Registers file_set/<shm|disk>/<N>/<lib|floor|pugixml|keyfile> for each of
// the sizes: on
// /dev/shm, where a flush costs next to nothing, and in a directory of the
// build tree, where it reaches the disk.
void registerFileSets(const std::size_t* sizes, std::size_t count);

// Registers file_batch/<shm|disk>/<values>/<impl>: a settings screen's 100
// changes and one durable save each iteration, as the library's batch, as its
// 100 single sets, and as the floor and the peers make them.
void registerFileBatches(std::size_t values);

}  // namespace bench

#endif
