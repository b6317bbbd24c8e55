// Automation: how in-process callers drive a control by number.
//
// A control is an object implementing `Dispatch`. Its callers reach every
// member by a DISPID with typed arguments (`Variant`) and receive its events
// through its `ConnectionPoint`. There is no script engine: every caller is
// C++ code in the same process, so nothing here is "safe for scripting".
//
// The member table of a control (`MemberTable<T>`) is the single source of
// its names, DISPIDs, kinds and types: `getIdsOfNames` reads it (names are
// compared without regard to case), and `invoke` checks a call against it
// before the member's handler runs:
//   - no row for the DISPID and kind          -> Error::MemberNotFound
//     (a put on a DISPID that has a get row but no put row is
//      Error::PutNotSupported instead)
//   - a number of arguments other than declared -> Error::BadArgumentCount
//   - an argument that cannot be coerced        -> Error::TypeMismatch
// Nothing of the member runs when a check fails. The coercions are among
// I2, I4, UI2, UI4 and BOOL, value-preserving: a number that does not fit the
// declared type is a type mismatch, BOOL becomes 1 or 0, a number becomes
// BOOL true when it is not 0. Texts and byte blocks never coerce. A VARIANT
// parameter takes any value as it is.
//
// Where a member passes a record or returns a list "by address", it passes
// or returns a byte block (`Type::Bytes`): the caller hands the record's
// bytes, never an address.
//
// Threads: a member runs on the caller's thread. A control decides itself
// which members hand work to the GUI thread. Events fire on the thread that
// raises them; every sink is called on that thread, in the order advised.
//
// The class registry is process-wide (this layer lives in libcorvane_base.so),
// so a control module loaded with dlopen registers its classes where every
// other library of the process finds them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

class QWidget;

namespace platform::automation {

using DispId = int32_t;

// Value types. As a result type, Empty means the member returns nothing
// (VOID); as a parameter type, Variant means any value is taken as it is.
enum class Type : uint8_t { Empty = 0, I2, I4, UI2, UI4, Bool, String, Bytes, Variant };

// "I4", "BSTR", ... for messages and listings.
std::string_view type_name(Type type);

// The kinds of a member. A property is two rows of one DISPID: a get row and,
// unless the property is read-only, a put row taking one value.
enum class Kind : uint8_t { Method = 1, Get = 2, Put = 4 };

enum class Error : uint8_t {
    None = 0,
    MemberNotFound,
    BadArgumentCount,
    TypeMismatch,
    PutNotSupported,
};

// "member-not-found", "bad-argument-count", "type-mismatch",
// "put-not-supported" ("none" for Error::None).
std::string_view error_name(Error error);

using Bytes = std::vector<uint8_t>;

// One automation value. Texts are UTF-8.
class Variant {
public:
    Variant() = default;
    Variant(int16_t v) : type_(Type::I2), number_(v) {}
    Variant(int32_t v) : type_(Type::I4), number_(v) {}
    Variant(uint16_t v) : type_(Type::UI2), number_(v) {}
    Variant(uint32_t v) : type_(Type::UI4), number_(v) {}
    Variant(bool v) : type_(Type::Bool), number_(v ? 1 : 0) {}
    Variant(std::string v) : type_(Type::String), text_(std::move(v)) {}
    Variant(std::string_view v) : type_(Type::String), text_(v) {}
    Variant(const char* v) : type_(Type::String), text_(v ? v : "") {}
    Variant(Bytes v) : type_(Type::Bytes), bytes_(std::move(v)) {}
    Variant(std::span<const uint8_t> v) : type_(Type::Bytes), bytes_(v.begin(), v.end()) {}

    Type type() const { return type_; }
    bool empty() const { return type_ == Type::Empty; }

    // The value when it has exactly this type; otherwise 0, false, an empty
    // text or block. After `invoke`'s checks every argument a handler sees has
    // its declared type, so a handler reads it with the matching accessor.
    int16_t i2() const { return type_ == Type::I2 ? static_cast<int16_t>(number_) : 0; }
    int32_t i4() const { return type_ == Type::I4 ? static_cast<int32_t>(number_) : 0; }
    uint16_t ui2() const { return type_ == Type::UI2 ? static_cast<uint16_t>(number_) : 0; }
    uint32_t ui4() const { return type_ == Type::UI4 ? static_cast<uint32_t>(number_) : 0; }
    bool boolean() const { return type_ == Type::Bool && number_ != 0; }
    const std::string& str() const { return text_; }
    const Bytes& bytes() const { return bytes_; }

    // The value coerced to `to` by the rules above; nullopt when it does not
    // coerce. Coercing to Type::Variant gives the value unchanged; coercing to
    // Type::Empty succeeds only for an empty value.
    std::optional<Variant> coerced(Type to) const;

    // The value as a C++ type (int16_t, int32_t, uint16_t, uint32_t, bool,
    // std::string, Bytes, Variant), coerced; the type's zero value when it
    // does not coerce. This is what typed wrappers use for results.
    template <class T>
    T as() const;

    friend bool operator==(const Variant&, const Variant&) = default;

private:
    // One field per kind of value, each initialised, rather than a union:
    // a value is small and this keeps every copy plainly defined.
    Type type_ = Type::Empty;
    int64_t number_ = 0;
    std::string text_;
    Bytes bytes_;
};

using Args = std::span<const Variant>;

// The type a C++ value takes in a Variant (for typed wrappers and bindings).
template <class T>
constexpr Type type_of() {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_void_v<U>)
        return Type::Empty;
    else if constexpr (std::is_same_v<U, int16_t>)
        return Type::I2;
    else if constexpr (std::is_same_v<U, int32_t>)
        return Type::I4;
    else if constexpr (std::is_same_v<U, uint16_t>)
        return Type::UI2;
    else if constexpr (std::is_same_v<U, uint32_t>)
        return Type::UI4;
    else if constexpr (std::is_same_v<U, bool>)
        return Type::Bool;
    else if constexpr (std::is_same_v<U, std::string>)
        return Type::String;
    else if constexpr (std::is_same_v<U, Bytes>)
        return Type::Bytes;
    else if constexpr (std::is_same_v<U, Variant>)
        return Type::Variant;
    else
        static_assert(sizeof(U) == 0, "no automation type for this C++ type");
}

template <class T>
T Variant::as() const {
    if constexpr (std::is_same_v<T, Variant>) {
        return *this;
    } else {
        std::optional<Variant> v = coerced(type_of<T>());
        if (!v) return T{};
        if constexpr (std::is_same_v<T, std::string>)
            return v->str();
        else if constexpr (std::is_same_v<T, Bytes>)
            return v->bytes();
        else
            return static_cast<T>(v->number_);
    }
}

// The outcome of a call: an error, or the member's value (empty for VOID).
class Result {
public:
    Result() = default;
    Result(Variant value) : value_(std::move(value)) {}
    static Result failure(Error error) {
        Result r;
        r.error_ = error;
        return r;
    }

    bool ok() const { return error_ == Error::None; }
    Error error() const { return error_; }
    const Variant& value() const { return value_; }
    template <class T>
    T as() const {
        return value_.as<T>();
    }

private:
    Error error_ = Error::None;
    Variant value_;
};

// One row of a member table.
struct Member {
    DispId dispid = 0;
    std::string name;
    Kind kind = Kind::Method;
    std::vector<Type> args;
    Type result = Type::Empty;
};

// One event of a control's event interface.
struct EventInfo {
    DispId dispid = 0;
    std::string name;
    std::vector<Type> args;
};

// Compares names as GetIDsOfNames does (ASCII letters without regard to case).
bool same_name(std::string_view a, std::string_view b);

// Finds a member's DISPID by name in a table (any kind).
std::optional<DispId> find_id(std::span<const Member> members, std::string_view name);

// The row for a DISPID and kind, or null.
const Member* find_member(std::span<const Member> members, DispId dispid, Kind kind);

// Checks a call against a table and coerces its arguments to the declared
// types. Returns the error (Error::None when the call may run); `coerced`
// receives the arguments only then.
Error check_call(std::span<const Member> members, DispId dispid, Kind kind, Args args,
                 std::vector<Variant>& coerced, const Member** row);

class ConnectionPoint;

// The interface every control implements.
//
// invoke: runs a member after the checks described at the top of this file.
// May be called from any thread; the control serialises what needs it.
// members: the control's table; the same for every object of a class.
// events: the event interface; empty for a control without events.
// connection_point: where sinks are advised; null for a control without events.
// widget: the control's window when it is a widget, else null. The control
// owns it: a host may put it into a layout, but destroys the control (never
// the widget) and does so before the widget's parent goes.
class Dispatch {
public:
    virtual ~Dispatch() = default;

    virtual std::span<const Member> members() const = 0;
    virtual Result invoke(DispId dispid, Kind kind, Args args) = 0;
    virtual std::span<const EventInfo> events() const { return {}; }
    virtual ConnectionPoint* connection_point() { return nullptr; }
    virtual QWidget* widget() { return nullptr; }

    // GetIDsOfNames for one name: the DISPID of the member of that name,
    // compared without regard to case.
    std::optional<DispId> getIdsOfNames(std::string_view name) const {
        return find_id(members(), name);
    }

    Result invoke(DispId dispid, Kind kind, std::initializer_list<Variant> args) {
        return invoke(dispid, kind, Args(args.begin(), args.size()));
    }
};

// Typed wrappers: callers invoke by DISPID with C++ values, e.g.
//   uint32_t id = call<uint32_t>(ctrl, 1, svr, host, uint16_t{0}, user, pw);
// The result is the member's value coerced to R (R's zero value on error;
// use `invoke_with` to see the error).
template <class... A>
Result invoke_with(Dispatch& target, DispId dispid, Kind kind, A&&... args) {
    const std::array<Variant, sizeof...(A)> values{Variant(std::forward<A>(args))...};
    return target.invoke(dispid, kind, Args(values.data(), values.size()));
}

template <class R = void, class... A>
R call(Dispatch& target, DispId dispid, A&&... args) {
    Result r = invoke_with(target, dispid, Kind::Method, std::forward<A>(args)...);
    if constexpr (!std::is_void_v<R>) return r.template as<R>();
}

template <class R>
R get(Dispatch& target, DispId dispid) {
    return invoke_with(target, dispid, Kind::Get).template as<R>();
}

template <class V>
Error put(Dispatch& target, DispId dispid, V&& value) {
    return invoke_with(target, dispid, Kind::Put, std::forward<V>(value)).error();
}

// A control's member table: rows bound to handlers, filled once per class
// (typically in a function-local static) and shared by every object.
// A handler gets the object and the arguments already coerced to the row's
// types, and returns the result: a value (an empty Variant for VOID; a value
// of another type is coerced to the row's result type), or a failed Result
// when the member passes on an error of a call it made (a Variant converts to
// a Result, so a handler may return either).
template <class T>
class MemberTable {
public:
    using Handler = std::function<Result(T&, Args)>;

    MemberTable& method(DispId dispid, std::string name, std::vector<Type> args, Type result,
                        Handler handler) {
        return add({dispid, std::move(name), Kind::Method, std::move(args), result},
                   std::move(handler));
    }
    MemberTable& getter(DispId dispid, std::string name, Type type, Handler handler) {
        return add({dispid, std::move(name), Kind::Get, {}, type}, std::move(handler));
    }
    MemberTable& setter(DispId dispid, std::string name, Type type, Handler handler) {
        return add({dispid, std::move(name), Kind::Put, {type}, Type::Empty}, std::move(handler));
    }

    // A method bound straight to a member function; the parameter and result
    // types come from its signature (int16_t, int32_t, uint16_t, uint32_t,
    // bool, std::string, Bytes, Variant; void for VOID), e.g.
    //   table.bind<&CVeltroCtrl::ShowVideo>(24, "ShowVideo");
    template <auto Fn>
    MemberTable& bind(DispId dispid, std::string name) {
        return bind_method(dispid, std::move(name), Fn);
    }

    MemberTable& add(Member member, Handler handler) {
        members_.push_back(std::move(member));
        handlers_.push_back(std::move(handler));
        return *this;
    }

    std::span<const Member> members() const { return members_; }

    Result invoke(T& object, DispId dispid, Kind kind, Args args) const {
        std::vector<Variant> coerced;
        const Member* row = nullptr;
        const Error error = check_call(members_, dispid, kind, args, coerced, &row);
        if (error != Error::None) return Result::failure(error);
        const Handler& handler = handlers_[static_cast<size_t>(row - members_.data())];
        Result result = handler(object, Args(coerced.data(), coerced.size()));
        if (!result.ok()) return result;
        if (row->result == Type::Empty) return Result();
        std::optional<Variant> out = result.value().coerced(row->result);
        return out ? Result(std::move(*out)) : result;
    }

private:
    template <class R, class C, class... P>
    MemberTable& bind_method(DispId dispid, std::string name, R (C::*fn)(P...)) {
        return method(dispid, std::move(name), {type_of<P>()...}, type_of<R>(),
                      [fn](T& object, Args args) -> Variant {
                          return call_bound(object, fn, args, std::index_sequence_for<P...>{});
                      });
    }

    template <class R, class C, class... P>
    MemberTable& bind_method(DispId dispid, std::string name, R (C::*fn)(P...) const) {
        return method(dispid, std::move(name), {type_of<P>()...}, type_of<R>(),
                      [fn](T& object, Args args) -> Variant {
                          return call_bound(object, fn, args, std::index_sequence_for<P...>{});
                      });
    }

    template <class F, size_t... I>
    static Variant call_bound(T& object, F fn, Args args, std::index_sequence<I...> seq) {
        return call_bound_typed(object, fn, args, seq);
    }

    template <class R, class C, class... P, size_t... I>
    static Variant call_bound_typed(T& object, R (C::*fn)(P...) const, Args args,
                                    std::index_sequence<I...>) {
        if constexpr (std::is_void_v<R>) {
            (object.*fn)(args[I].template as<std::remove_cvref_t<P>>()...);
            return Variant();
        } else {
            return Variant((object.*fn)(args[I].template as<std::remove_cvref_t<P>>()...));
        }
    }

    template <class R, class C, class... P, size_t... I>
    static Variant call_bound_typed(T& object, R (C::*fn)(P...), Args args,
                                    std::index_sequence<I...>) {
        if constexpr (std::is_void_v<R>) {
            (object.*fn)(args[I].template as<std::remove_cvref_t<P>>()...);
            return Variant();
        } else {
            return Variant((object.*fn)(args[I].template as<std::remove_cvref_t<P>>()...));
        }
    }

    std::vector<Member> members_;
    std::vector<Handler> handlers_;
};

// A Dispatch served by a class's member table: T derives from
// TableDispatch<T> and provides `static const MemberTable<T>& member_table()`.
template <class T>
class TableDispatch : public Dispatch {
public:
    std::span<const Member> members() const override { return T::member_table().members(); }
    Result invoke(DispId dispid, Kind kind, Args args) override {
        return T::member_table().invoke(static_cast<T&>(*this), dispid, kind, args);
    }
    using Dispatch::invoke;
};

// A control's event source. Any number of sinks; `fire` calls each on the
// calling thread, in the order advised. A sink may advise or unadvise sinks
// (itself included) while it runs: a sink unadvised before its turn in a fire
// is skipped, a sink advised during a fire gets the next one. Thread-safe.
class ConnectionPoint {
public:
    using Sink = std::function<void(const EventInfo& event, Args args)>;

    explicit ConnectionPoint(std::vector<EventInfo> events);
    ~ConnectionPoint();
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    std::span<const EventInfo> events() const { return events_; }

    // Returns the cookie for `unadvise` (never 0).
    uint32_t advise(Sink sink);
    // False when no sink has that cookie.
    bool unadvise(uint32_t cookie);
    size_t sink_count() const;

    // Fires the event of that DISPID to every sink. An unknown DISPID fires
    // nothing and returns false.
    bool fire(DispId dispid, std::vector<Variant> args = {}) const;

private:
    struct State;
    std::vector<EventInfo> events_;
    std::shared_ptr<State> state_;
};

// A class identifier, written "{8-4-4-4-12}" in hexadecimal.
struct Guid {
    std::array<uint8_t, 16> bytes{};

    // Accepts the braced or bare form, either case; nullopt otherwise.
    static std::optional<Guid> parse(std::string_view text);
    // The braced upper-case form.
    std::string text() const;
    friend bool operator==(const Guid&, const Guid&) = default;
};

using Factory = std::function<std::unique_ptr<Dispatch>()>;

struct ClassInfo {
    std::string prog_id;
    Guid clsid;
    Factory factory;
};

// The process's classes, by ProgID (compared without regard to case) and by
// CLSID. Thread-safe. A factory is called outside the registry's lock, on
// the caller's thread (a widget control must be created on the GUI thread).
class ClassRegistry {
public:
    static ClassRegistry& process();

    // False (and nothing changes) when the ProgID or the CLSID is taken.
    bool add(ClassInfo info);
    bool remove(const Guid& clsid);

    bool contains(std::string_view prog_id_or_clsid) const;
    std::optional<Guid> clsid_of(std::string_view prog_id) const;

    // Creates an object of the class named by its ProgID or its "{CLSID}";
    // null when no class has that name or the factory made nothing.
    std::unique_ptr<Dispatch> create(std::string_view prog_id_or_clsid) const;
    std::unique_ptr<Dispatch> create(const Guid& clsid) const;

    std::vector<ClassInfo> classes() const;

    // The factory of a class; valid while the class stays registered.
    const Factory* factory_of(const Guid& clsid) const;

    ClassRegistry();
    ~ClassRegistry();
    ClassRegistry(const ClassRegistry&) = delete;
    ClassRegistry& operator=(const ClassRegistry&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Registers a class for the lifetime of the object: a control module holds
// one per class as a static, so its classes register when it is loaded and
// leave the registry when it is unloaded.
class ClassRegistration {
public:
    explicit ClassRegistration(ClassInfo info);
    ~ClassRegistration();
    ClassRegistration(const ClassRegistration&) = delete;
    ClassRegistration& operator=(const ClassRegistration&) = delete;
    bool registered() const { return registered_; }

private:
    Guid clsid_;
    bool registered_ = false;
};

// Loads a control module (RTLD_NOW, RTLD_LOCAL) so that its classes register.
// A loaded module stays loaded for the life of the process: its objects may
// outlive any one caller. Returns false and fills `error` when it fails.
bool load_module(const std::string& path, std::string* error = nullptr);

// The folder of the shared object (or program) that holds `address`, e.g.
// the address of a function of the caller's own module; empty if unknown.
std::string module_directory(const void* address);

// Module entry points. A control module exports these as plain functions
// (CORVANE_AUTOMATION_MODULE_ENTRY_POINTS below): registration happens when
// the module loads, so register and unregister do nothing and return 0.
int32_t module_register_server();
int32_t module_unregister_server();
// The factory of a registered class by "{CLSID}", or null.
const Factory* module_class_object(const char* clsid);
// 1 (S_FALSE): a control module is never unloaded (see load_module).
int32_t module_can_unload_now();

}  // namespace platform::automation

// Defines the module entry points of a control module with default
// visibility; list their names in the module's export list.
#define CORVANE_AUTOMATION_MODULE_ENTRY_POINTS()                                      \
    extern "C" __attribute__((visibility("default"))) int32_t DllRegisterServer() {   \
        return ::platform::automation::module_register_server();                      \
    }                                                                                 \
    extern "C" __attribute__((visibility("default"))) int32_t DllUnregisterServer() { \
        return ::platform::automation::module_unregister_server();                    \
    }                                                                                 \
    extern "C" __attribute__((visibility("default"))) const void* DllGetClassObject(  \
        const char* clsid) {                                                          \
        return ::platform::automation::module_class_object(clsid);                    \
    }                                                                                 \
    extern "C" __attribute__((visibility("default"))) int32_t DllCanUnloadNow() {     \
        return ::platform::automation::module_can_unload_now();                       \
    }
