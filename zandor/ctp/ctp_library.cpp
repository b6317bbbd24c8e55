/*
 * Keeps the process-wide table that turns the C handles into connection objects, and the manager
 * that new connections belong to. One mutex guards all of it and is not recursive, so functions
 * here call each other, and shut down or close things, before they take the lock or after they
 * release it. Initialising again replaces the current manager; uninitialising shuts down the
 * current one and does not bring back an earlier one.
 */
#include "zandor/ctp/ctp_library.h"

#include <map>
#include <mutex>
#include <vector>

namespace zandor {

namespace {

struct Library {
    std::mutex mutex;
    std::shared_ptr<CCtpConnManager> current;
    // Managers replaced by a later init keep their threads, as callers of
    // that init expect; they are shut down at process end.
    std::vector<std::shared_ptr<CCtpConnManager>> previous;
    // Weak, so the table does not keep a connection alive; entries of dead connections stay until
    // prune runs.
    std::map<CtpConnection*, std::weak_ptr<CCtpConn>> handles;
    // Connections made while no manager was current.
    std::map<CtpConnection*, std::shared_ptr<CCtpConn>> standalone;

    ~Library() {
        if (current) current->Shutdown();
        for (auto& m : previous)
            m->Shutdown();
    }
};

Library& library() {
    static Library lib;
    return lib;
}

// The caller must hold lib.mutex.
void prune(Library& lib) {
    for (auto it = lib.handles.begin(); it != lib.handles.end();) {
        it = it->second.expired() ? lib.handles.erase(it) : std::next(it);
    }
}

}  // namespace

std::shared_ptr<CCtpConnManager> CtpInitLibrary(const CtpManagerOptions& options) {
    auto manager = std::make_shared<CCtpConnManager>(options);
    // Without its threads the manager never becomes current: the one before
    // stays so.
    if (!manager->Start()) return nullptr;
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    if (lib.current) lib.previous.push_back(lib.current);
    lib.current = manager;
    return manager;
}

bool CtpUninitLibrary() {
    Library& lib = library();
    std::shared_ptr<CCtpConnManager> manager;
    {
        std::lock_guard lock(lib.mutex);
        // Refused on one of the manager's own threads, which would otherwise be shutting down the
        // manager it runs on.
        if (!lib.current || lib.current->IsLibraryThread()) return false;
        manager.swap(lib.current);
    }
    // Runs without the lock, so library threads that still need CtpLookup can finish.
    manager->Shutdown();
    std::lock_guard lock(lib.mutex);
    prune(lib);
    return true;
}

std::shared_ptr<CCtpConnManager> CtpCurrentManager() {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    return lib.current;
}

std::shared_ptr<CCtpConn> CtpCreateConnection() {
    Library& lib = library();
    // Must come before the lock below, because CtpCurrentManager takes the same mutex.
    std::shared_ptr<CCtpConnManager> manager = CtpCurrentManager();
    std::shared_ptr<CCtpConn> conn;
    if (manager) {
        conn = manager->CreateConnection();
    } else {
        conn = std::make_shared<CCtpConn>(std::weak_ptr<CCtpConnManager>(), nullptr, "");
    }
    std::lock_guard lock(lib.mutex);
    prune(lib);
    lib.handles[conn->handle()] = conn;
    // Without a manager this is the lasting strong reference; the object would otherwise die as
    // soon as CTPCreateConn drops its pointer.
    if (!manager) lib.standalone[conn->handle()] = conn;
    return conn;
}

void CtpRegisterHandle(const std::shared_ptr<CCtpConn>& conn) {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    lib.handles[conn->handle()] = conn;
}

std::shared_ptr<CCtpConn> CtpLookup(CtpConnection* handle) {
    if (!handle) return nullptr;
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    auto it = lib.handles.find(handle);
    return it == lib.handles.end() ? nullptr : it->second.lock();
}

void CtpDestroyConnection(CtpConnection* handle) {
    std::shared_ptr<CCtpConn> conn = CtpLookup(handle);
    if (!conn) return;
    if (auto manager = conn->manager()) {
        manager->DestroyConn(conn.get());
    } else {
        conn->Close();
    }
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    // Does nothing for a managed connection. The local conn outlives the lock, so the object is
    // not destroyed while the mutex is held.
    lib.standalone.erase(handle);
}

}  // namespace zandor
