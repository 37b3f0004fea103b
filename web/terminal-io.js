// SPDX-License-Identifier: MIT
// The program's standard streams, and the events of a run, in the page:
// linked in with --js-library in place of the C library's own streams.
//
// Each write to standard output or standard error, each event of
// web/steps.cpp (main's start and end, an allocation, testfunc's call and
// return) and each read
// from standard input is handed to Module.onEvent(event, resume), with the
// JavaScript stack at that moment (event.stack), from which the page finds
// the line of the source in progress. The program sleeps (Asyncify) until
// resume is called: at once, in a run straight through, or when the
// learner asks for the next step. A read is resumed with the bytes for
// the program: a line once the person has pressed Enter, or no bytes at
// all for the end of input. The page stays responsive meanwhile, since the
// program's state is saved and the browser's event loop runs on.
//
// When the program resumes, an import is called once more and handleSleep
// hands back what wakeUp was given; everything the import does is done in
// the first call, before it sleeps.

mergeInto(LibraryManager.library, {
    // The code compiled with -finstrument-functions hands the hooks of
    // web/steps.cpp its return address, which they do not use. The
    // library's own way to find it walks the JavaScript stack, a slow thing
    // to do at every call of a function of the source; here it is 0.
    emscripten_return_address__deps: [],
    emscripten_return_address: function (level) {
        return 0;
    },

    $pageStack: function () {
        // Deep enough to reach main from the C library's write.
        var limit = Error.stackTraceLimit;
        Error.stackTraceLimit = 64;
        var stack = new Error().stack;
        Error.stackTraceLimit = limit;
        return stack;
    },

    page_event__deps: ['$Asyncify', '$pageStack'],
    page_event: function (event, address) {
        var kinds = ['allocation', 'call', 'return', 'start', 'finish'];
        return Asyncify.handleSleep(function (wakeUp) {
            Module['onEvent']({kind: kinds[event], address: address, stack: pageStack},
                              function () { wakeUp(0); });
        });
    },

    fd_write__deps: ['$Asyncify', '$pageStack'],
    fd_write: function (fd, iov, iovcnt, pnum) {
        if (fd !== 1 && fd !== 2) {
            return {{{ cDefine('EBADF') }}};
        }
        return Asyncify.handleSleep(function (wakeUp) {
            var parts = [];
            var written = 0;
            for (var i = 0; i < iovcnt; i++) {
                var base = HEAPU32[(iov + 8 * i) >> 2];
                var length = HEAPU32[(iov + 8 * i + 4) >> 2];
                parts.push(HEAPU8.slice(base, base + length));
                written += length;
            }
            var bytes = new Uint8Array(written);
            var at = 0;
            parts.forEach(function (part) {
                bytes.set(part, at);
                at += part.length;
            });
            HEAPU32[pnum >> 2] = written;
            Module['onEvent']({kind: 'write', fd: fd, bytes: bytes, stack: pageStack},
                              function () { wakeUp(0); });
        });
    },

    fd_read__deps: ['$Asyncify', '$pageStack'],
    fd_read: function (fd, iov, iovcnt, pnum) {
        if (fd !== 0) {
            return {{{ cDefine('EBADF') }}};
        }
        var capacity = 0;
        for (var i = 0; i < iovcnt; i++) {
            capacity += HEAPU32[(iov + 8 * i + 4) >> 2];
        }
        return Asyncify.handleSleep(function (wakeUp) {
            Module['onEvent']({kind: 'read', capacity: capacity, stack: pageStack}, function (bytes) {
                var at = 0;
                for (var i = 0; i < iovcnt && at < bytes.length; i++) {
                    var base = HEAPU32[(iov + 8 * i) >> 2];
                    var length = HEAPU32[(iov + 8 * i + 4) >> 2];
                    var part = bytes.subarray(at, at + length);
                    HEAPU8.set(part, base);
                    at += part.length;
                }
                HEAPU32[pnum >> 2] = at;
                wakeUp(0);
            });
        });
    },
});
