// List answers: the device's answer (at most KVP2P_LIST_ANSWER_MAX bytes)
// read into a list record. Counts are capped at the entries the answer holds
// in full and the record can carry; counts inside entries are bounded, and
// texts pass through as they came. The date list alone keeps the device's
// count word as it came; its reader clamps it. Each decoder returns false when the answer cannot
// hold its count (or, for a detection record, its fixed part).
#pragma once

#include <cstdint>
#include <span>

#include "halvex/kvp2p.h"

namespace p2precords {

using AnswerBytes = std::span<const uint8_t>;

bool decode_list(AnswerBytes answer, CmdListDateResp& out);
bool decode_list(AnswerBytes answer, CmdListVideoPara& out);
bool decode_list(AnswerBytes answer, CmdListSearchReocrd& out);
bool decode_list(AnswerBytes answer, KVGetLogInfList& out);
bool decode_list(AnswerBytes answer, KVMotionDetection& out);
bool decode_list(AnswerBytes answer, KVI2ODetection& out);
bool decode_list(AnswerBytes answer, KVSoundDetection& out);
bool decode_list(AnswerBytes answer, CmdGetListSearchReocrdResp& out);
bool decode_list(AnswerBytes answer, CmdGetRecordPlanListResp& out);

}  // namespace p2precords
