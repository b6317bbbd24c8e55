#include "tests/ombrel/recording_video.h"

namespace platform::automation {

void PrintTo(const Variant& v, std::ostream* os) {
    *os << type_name(v.type()) << ":";
    switch (v.type()) {
        case Type::I2:
            *os << v.i2();
            break;
        case Type::I4:
            *os << v.i4();
            break;
        case Type::UI2:
            *os << v.ui2();
            break;
        case Type::UI4:
            *os << v.ui4();
            break;
        case Type::Bool:
            *os << v.boolean();
            break;
        case Type::String:
            *os << '"' << v.str() << '"';
            break;
        case Type::Bytes:
            *os << v.bytes().size() << " bytes";
            break;
        default:
            break;
    }
}

}  // namespace platform::automation

namespace ombrel_test {

void PrintTo(const Call& call, std::ostream* os) {
    *os << "{" << call.dispid << " kind " << static_cast<int>(call.kind) << " (";
    for (const am::Variant& v : call.args) {
        am::PrintTo(v, os);
        *os << " ";
    }
    *os << ")}";
}

am::Result RecordingVideo::invoke(am::DispId dispid, am::Kind kind, am::Args args) {
    log_.calls.push_back({dispid, kind, {args.begin(), args.end()}});
    // The call is already logged, but a Put never looks at the answers: one set for its DISPID
    // comes back only from other kinds of call.
    if (kind == am::Kind::Put) return am::Result();
    const auto it = log_.answers.find(dispid);
    // A lookup leaves the answer in the map, so repeated calls get the same one.
    return it == log_.answers.end() ? am::Result() : am::Result(it->second);
}

}  // namespace ombrel_test
