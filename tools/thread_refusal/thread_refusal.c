// Refuses one thread start of a process, as a pids limit refuses it: loaded
// with LD_PRELOAD, it stands in front of pthread_create (std::thread, QThread,
// GLib, PulseAudio and curl all start their threads through it), counts every
// start, and answers EAGAIN without starting anything for the one start the
// environment names:
//
//   CORVANE_REFUSE_START=K      the K-th start of the process (from 1)
//   CORVANE_REFUSE_AT=TEXT[!NOT...][#N]
//                               the N-th start (default the first) whose
//                               caller's stack holds a frame in an object
//                               whose path, or at a dynamic symbol whose
//                               (mangled) name, contains TEXT, and no frame
//                               that so contains a NOT text (a start whose
//                               own function has no dynamic symbol is named
//                               by its library less the libraries it calls)
//   CORVANE_THREAD_LOG=FILE     a line for every start: its number, whether it
//                               was refused, the calling thread's name and the
//                               caller's stack as object+offset(symbol) (cut
//                               after its last whole frame, and marked so,
//                               where it would not fit in the line)
//
// The settings are read once and taken out of the environment, with this
// library out of LD_PRELOAD, so the programs the process runs (GStreamer's
// plug-in scanner, a sound server) start their threads untouched.
//
// In a build with AddressSanitizer either order works: this library first
// (with ASAN_OPTIONS=verify_asan_link_order=0), the start going on into the
// sanitizer's own pthread_create, or the sanitizer's runtime first in
// LD_PRELOAD, whose pthread_create then calls this one. It is built without
// the sanitizers either way.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

enum { kMaxFrames = 48, kTextMax = 256, kLineMax = 16384, kMaxNot = 8 };

typedef int (*CreateFn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

static CreateFn g_real;
static long g_refuse_start;              // 0: none
static char g_refuse_at[kTextMax];       // empty: none
static char g_refuse_at_spec[kTextMax];  // TEXT!NOT..., as given
static char g_refuse_at_texts[kTextMax];
static const char* g_refuse_not[kMaxNot];  // the NOT texts, in g_refuse_at_texts
static int g_refuse_not_count;
static long g_refuse_at_nth = 1;
static int g_log = -1;
static atomic_long g_starts;
static atomic_long g_named_seen;
static void* g_self_base;
static pthread_mutex_t g_log_mutex = PTHREAD_MUTEX_INITIALIZER;

static CreateFn RealCreate(void) {
    CreateFn real = __atomic_load_n(&g_real, __ATOMIC_ACQUIRE);
    if (real != NULL) return real;
    // glibc versions the symbol; the default one is the current interface.
    real = (CreateFn)dlvsym(RTLD_NEXT, "pthread_create", "GLIBC_2.34");
    if (real == NULL) real = (CreateFn)dlsym(RTLD_NEXT, "pthread_create");
    __atomic_store_n(&g_real, real, __ATOMIC_RELEASE);
    return real;
}

// Takes `name` out of the environment and gives its value (NULL when unset).
static const char* Take(const char* name, char* copy, size_t size) {
    const char* value = getenv(name);
    if (value == NULL) return NULL;
    snprintf(copy, size, "%s", value);
    unsetenv(name);
    return copy;
}

// LD_PRELOAD without this library, so the programs the process starts run
// unwrapped.
static void LeavePreload(void) {
    const char* preload = getenv("LD_PRELOAD");
    if (preload == NULL) return;
    Dl_info self;
    if (dladdr((void*)&LeavePreload, &self) == 0 || self.dli_fname == NULL) return;
    const char* base = strrchr(self.dli_fname, '/');
    base = base ? base + 1 : self.dli_fname;
    char kept[4096] = "";
    char list[4096];
    snprintf(list, sizeof list, "%s", preload);
    char* save = NULL;
    for (char* item = strtok_r(list, ": ", &save); item; item = strtok_r(NULL, ": ", &save)) {
        const char* item_base = strrchr(item, '/');
        item_base = item_base ? item_base + 1 : item;
        if (strcmp(item_base, base) == 0) continue;
        if (kept[0] != '\0') strncat(kept, ":", sizeof kept - strlen(kept) - 1);
        strncat(kept, item, sizeof kept - strlen(kept) - 1);
    }
    if (kept[0] == '\0')
        unsetenv("LD_PRELOAD");
    else
        setenv("LD_PRELOAD", kept, 1);
}

static void LockLog(void) {
    pthread_mutex_lock(&g_log_mutex);
}
static void UnlockLog(void) {
    pthread_mutex_unlock(&g_log_mutex);
}

__attribute__((constructor)) static void ReadSettings(void) {
    char value[kTextMax];
    if (Take("CORVANE_REFUSE_START", value, sizeof value)) g_refuse_start = atol(value);
    if (Take("CORVANE_REFUSE_AT", value, sizeof value)) {
        char* nth = strrchr(value, '#');
        if (nth != NULL) {
            *nth = '\0';
            g_refuse_at_nth = atol(nth + 1) > 0 ? atol(nth + 1) : 1;
        }
        snprintf(g_refuse_at, sizeof g_refuse_at, "%s", value);
        snprintf(g_refuse_at_spec, sizeof g_refuse_at_spec, "%s", value);
        char* not_texts = strchr(value, '!');
        if (not_texts != NULL) {
            g_refuse_at[not_texts - value] = '\0';
            snprintf(g_refuse_at_texts, sizeof g_refuse_at_texts, "%s", not_texts + 1);
            char* save = NULL;
            for (char* text = strtok_r(g_refuse_at_texts, "!", &save);
                 text != NULL && g_refuse_not_count < kMaxNot; text = strtok_r(NULL, "!", &save))
                g_refuse_not[g_refuse_not_count++] = text;
        }
    }
    char path[4096];
    if (Take("CORVANE_THREAD_LOG", path, sizeof path))
        g_log = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    Dl_info self;
    if (dladdr((void*)&ReadSettings, &self) != 0) g_self_base = self.dli_fbase;
    LeavePreload();
    RealCreate();
    // A fork while another thread writes a line must not leave the child's
    // copy of the lock taken.
    pthread_atfork(LockLog, UnlockLog, UnlockLog);
}

// A log line. Its text stops short of the buffer's end by the room for the
// mark of a cut and the newline, so every line ends with its newline however
// long its stack: a line run onto the next would lose both starts.
typedef struct {
    char text[kLineMax];
    size_t used;
    int cut;  // a piece did not fit: nothing more is added
} Line;

static const char kCutMark[] = " | (cut)";
// The mark's terminating byte in sizeof stands for the newline.
enum { kTextEnd = kLineMax - sizeof kCutMark };

// Adds a piece whole, or nothing and marks the line cut.
static void Add(Line* line, const char* format, ...) {
    if (line->cut) return;
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(line->text + line->used, kTextEnd + 1 - line->used, format, args);
    va_end(args);
    if (n < 0 || (size_t)n > kTextEnd - line->used)
        line->cut = 1;
    else
        line->used += (size_t)n;
}

static void End(Line* line) {
    if (line->cut) {
        memcpy(line->text + line->used, kCutMark, sizeof kCutMark - 1);
        line->used += sizeof kCutMark - 1;
    }
    line->text[line->used++] = '\n';
}

static int Holds(const char* object, const char* symbol, const char* text) {
    return strstr(object, text) != NULL || (symbol != NULL && strstr(symbol, text) != NULL);
}

// The caller's stack as "object+offset(symbol) | ..." into `line` (when not
// NULL), whole frames only; true when a frame is in an object, or at a
// symbol, whose name holds g_refuse_at, and none holds a NOT text.
__attribute__((noinline)) static int LookAtStack(Line* line) {
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    int named = 0;
    int excluded = 0;
    // The caller's frames start after this library's (a sanitizer's
    // backtrace interceptor may come before them).
    int seen_self = 0, first = 1;
    for (int i = 0; i < count; ++i) {
        Dl_info info;
        memset(&info, 0, sizeof info);
        const int known = dladdr(frames[i], &info);
        if (known && info.dli_fbase == g_self_base) {
            seen_self = 1;
            continue;
        }
        if (!seen_self) continue;
        const char* object = known && info.dli_fname ? info.dli_fname : "?";
        const char* symbol = known ? info.dli_sname : NULL;
        if (g_refuse_at[0] != '\0') {
            if (Holds(object, symbol, g_refuse_at)) named = 1;
            for (int n = 0; n < g_refuse_not_count; ++n)
                if (Holds(object, symbol, g_refuse_not[n])) excluded = 1;
        }
        // Past a cut the frames are still looked at for the names above.
        if (line == NULL || line->cut) continue;
        // The return address (the call is just before it), from the object.
        const unsigned long offset =
            (unsigned long)((char*)frames[i] - (char*)(known ? info.dli_fbase : NULL));
        const size_t frame_at = line->used;
        Add(line, "%s%s+0x%lx", first ? "" : " | ", object, offset);
        if (symbol != NULL) Add(line, "(%s)", symbol);
        // Half a frame would read as a frame without its symbol.
        if (line->cut) line->used = frame_at;
        first = 0;
    }
    return named && !excluded;
}

static void Write(int fd, const char* text, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, text, size);
        if (n <= 0) return;
        text += n;
        size -= (size_t)n;
    }
}

EXPORT int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                          void* arg) {
    const long index = atomic_fetch_add(&g_starts, 1) + 1;
    int refused = g_refuse_start > 0 && index == g_refuse_start;
    char why[kTextMax + 64] = "";
    if (refused) snprintf(why, sizeof why, "the start numbered %ld", index);
    if (g_log >= 0 || g_refuse_at[0] != '\0') {
        pthread_mutex_lock(&g_log_mutex);
        static Line line;  // under g_log_mutex
        line.used = 0;
        line.cut = 0;
        if (g_log >= 0) Add(&line, "start %ld\t", index);
        const size_t outcome_at = line.used;
        if (g_log >= 0) {
            char name[32] = "?";
            pthread_getname_np(pthread_self(), name, sizeof name);
            // The outcome's word is written over the blanks once known.
            Add(&line, "%-8s\tthread=%s\tstack=", "", name);
        }
        if (LookAtStack(g_log >= 0 ? &line : NULL) &&
            atomic_fetch_add(&g_named_seen, 1) + 1 == g_refuse_at_nth && !refused) {
            refused = 1;
            snprintf(why, sizeof why, "start %ld named by \"%s\"", g_refuse_at_nth,
                     g_refuse_at_spec);
        }
        if (g_log >= 0) {
            memcpy(line.text + outcome_at, refused ? "REFUSED " : "started ", 8);
            End(&line);
            Write(g_log, line.text, line.used);
            if (refused) {
                char said[kTextMax + 128];
                const int n = snprintf(said, sizeof said, "refused start %ld: %s\n", index, why);
                if (n > 0) Write(g_log, said, (size_t)n);
            }
        }
        pthread_mutex_unlock(&g_log_mutex);
    }
    if (refused) {
        char said[kTextMax + 128];
        const int n =
            snprintf(said, sizeof said,
                     "thread_refusal: refused thread start %ld (%s) with EAGAIN\n", index, why);
        if (n > 0) Write(STDERR_FILENO, said, (size_t)n);
        return EAGAIN;
    }
    CreateFn real = RealCreate();
    if (real == NULL) return EAGAIN;
    return real(thread, attr, start, arg);
}
