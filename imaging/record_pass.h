// The per-record image pass on a pool of workers, with results handed over on
// the calling thread in record order. Plain C++.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "nist_model.h"
#include "record_decode.h"

// A record of a pass and its position among the records of its type.
struct PassRecord {
  const NistRecord* record = nullptr;
  int index = 0;
};

// The records of a transaction that have a picture (RecordHasPicture), types
// ascending, then in list order: the order of the serial pass.
std::vector<PassRecord> PictureRecordsOf(const NistTransaction& transaction);
std::vector<PassRecord> PictureRecordsOfType(const NistTransaction& transaction, int type);

// Workers when none are asked for: the number of cores.
int DefaultDecodeWorkers();

// Decodes every record and hands each over in record order.
//  decode(i, state) decodes records[i] with the state it is given; it runs on
//    a worker thread (or the calling thread when workers is 1) and must not
//    touch shared state.
//  deliver(i) runs on the calling thread, in order, once records[i] is decoded.
// With one worker the records are decoded in order on the calling thread with
// one state carried from record to record, starting as a copy of `start`.
// With more, each record gets a state of its own that gives the very same
// results: a record whose WSQ stream relies on an earlier quantization table
// waits for the WSQ records before it and starts from the table they leave.
// A record's bytes are held alive while it is decoded; decoding ends before
// this returns, so nothing outlives the records.
void RunRecordPass(const std::vector<PassRecord>& records, int workers,
                   const std::function<void(size_t, RecordDecodeState&)>& decode,
                   const std::function<void(size_t)>& deliver, const RecordDecodeState& start = {});
