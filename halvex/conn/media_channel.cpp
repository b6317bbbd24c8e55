#include "halvex/conn/media_channel.h"

namespace halvex::conn {

RecordHeader to_record(const FrameRecord& frame) {
    return {frame.frame_type, frame.info, frame.start};
}

FrameRecord frame_record_of(const RecordHeader& record) {
    return {record[0], record[1], record[2]};
}

wire::WriteStatus MediaChannel::begin_frame(const wire::FrameStart& start) {
    FrameRecord frame;
    frame.frame_type = start.frame_type;
    frame.info = static_cast<int32_t>(start.info);
    frame.start = start.started ? 1 : 0;
    // Never waits: the receive thread also carries the answers, which must
    // not queue up behind frames nobody reads.
    return queue_.try_begin_entry(to_record(frame));
}

}  // namespace halvex::conn
