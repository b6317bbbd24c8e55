// The members that are served: each row forwards to the class that serves
// it. Members that touch the control's windows run on the GUI thread
// (`OnGui`); the others run on the caller's thread.
#include "veltro/control/member_bindings.h"
#include "veltro/veltro.h"

namespace veltro::control {
namespace {

using platform::automation::Args;
using platform::automation::Kind;
using platform::automation::Variant;

constexpr Kind kMethod = Kind::Method;
constexpr Kind kGet = Kind::Get;
constexpr Kind kPut = Kind::Put;

MemberBinding colour_get(int32_t dispid, ColourProperty which) {
    return {dispid, kGet, [which](CVeltroCtrl& c, Args) {
                return Variant(c.OnGui([&] { return c.Colour(which); }));
            }};
}

MemberBinding colour_put(int32_t dispid, ColourProperty which) {
    return {dispid, kPut, [which](CVeltroCtrl& c, Args a) {
                c.OnGui([&] { c.SetColour(which, a[0].ui4()); });
                return Variant();
            }};
}

}  // namespace

std::span<const MemberBinding> WiredMembers() {
    static const std::vector<MemberBinding> rows = {
        // Properties.
        colour_get(property::kBackgroundColor, ColourProperty::kBackground),
        colour_put(property::kBackgroundColor, ColourProperty::kBackground),
        colour_get(property::kBorderColor, ColourProperty::kBorder),
        colour_put(property::kBorderColor, ColourProperty::kBorder),
        colour_get(property::kDragoverColor, ColourProperty::kDragover),
        colour_put(property::kDragoverColor, ColourProperty::kDragover),
        colour_get(property::kDragVideoPane, ColourProperty::kDragVideoPane),
        colour_put(property::kDragVideoPane, ColourProperty::kDragVideoPane),
        colour_get(property::kHighlightColor, ColourProperty::kHighlight),
        colour_put(property::kHighlightColor, ColourProperty::kHighlight),
        {property::kPicturePath, kGet,
         [](CVeltroCtrl& c, Args) { return Variant(c.PicturePath()); }},
        {property::kVideoPath, kGet, [](CVeltroCtrl& c, Args) { return Variant(c.VideoPath()); }},
        {property::kCapturePath, kGet,
         [](CVeltroCtrl& c, Args) { return Variant(c.OnGui([&] { return c.CapturePath(); })); }},
        {property::kCapturePath, kPut,
         [](CVeltroCtrl& c, Args a) {
             c.OnGui([&] { c.SetCapturePath(a[0].str()); });
             return Variant();
         }},
        {property::kRecordPath, kGet,
         [](CVeltroCtrl& c, Args) { return Variant(c.OnGui([&] { return c.RecordPath(); })); }},
        {property::kRecordPath, kPut,
         [](CVeltroCtrl& c, Args a) {
             c.OnGui([&] { c.SetRecordPath(a[0].str()); });
             return Variant();
         }},

        // The control's own methods.
        {method::kDisconnectServer, kMethod,
         // A device is released by StopSession(100, 100, pane) instead.
         [](CVeltroCtrl&, Args) { return Variant(); }},
        {method::kGetActiveVChnMask, kMethod,
         [](CVeltroCtrl& c, Args a) { return Variant(c.GetActiveVChnMask(a[0].ui4())); }},
        {method::kInitFor, kMethod,
         [](CVeltroCtrl& c, Args a) {
             c.OnGui([&] { c.InitFor(a[0].i4()); });
             return Variant();
         }},
        {method::kSelectPictureDirectory, kMethod,
         [](CVeltroCtrl& c, Args) {
             c.OnGui([&] { c.SelectPictureDirectory(); });
             return Variant();
         }},
        {method::kSelectVideoDirectory, kMethod,
         [](CVeltroCtrl& c, Args) {
             c.OnGui([&] { c.SelectVideoDirectory(); });
             return Variant();
         }},
        {method::kSetEventListener, kMethod,
         [](CVeltroCtrl& c, Args a) {
             c.SetEventListener(a[0].ui4(), a[1].ui4());
             return Variant();
         }},
        {method::kGetDevID, kMethod,
         // The value that ConnectDevice clears; nothing else sets it.
         [](CVeltroCtrl&, Args) { return Variant(int32_t{0}); }},
        {method::kSetKvInfo, kMethod,
         // Kept for hosts that still call it; it changes nothing.
         [](CVeltroCtrl&, Args) { return Variant(uint32_t{0}); }},
        {method::kGetSearchListRecord1, kMethod,
         // Kept for hosts that still call it; it searches nothing.
         [](CVeltroCtrl&, Args) { return Variant(int32_t{1}); }},
        {method::kExitScreen, kMethod, [](CVeltroCtrl&, Args) { return Variant(); }},
    };
    return rows;
}

}  // namespace veltro::control
