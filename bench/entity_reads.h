// Reads of values made of entity references, in an attribute and in element
// text, at growing numbers of references: a read costs in proportion to the
// text it returns.
#ifndef QUARVEL_BENCH_ENTITY_READS_H
#define QUARVEL_BENCH_ENTITY_READS_H

namespace bench {

// Registers entity_get/<attribute|text>/<references>, each reference to an
// entity of 100 bytes; bytes_per_second is the text returned.
void registerEntityReads();

}  // namespace bench

#endif
