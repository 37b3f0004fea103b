// SPDX-License-Identifier: MIT
// The program's standard streams in the page, linked in with --js-library
// in place of the C library's own.
//
// Writes to standard output and standard error go, byte for byte, to
// Module.onOutput(fd, bytes). A read from standard input asks
// Module.onRead(capacity, deliver) for bytes and sleeps (Asyncify) until
// the page calls deliver(bytes): a line once the person has pressed Enter,
// or no bytes at all for the end of input. The page stays responsive
// meanwhile, since the program's state is saved and the browser's event
// loop runs on.

mergeInto(LibraryManager.library, {
    fd_write__deps: [],
    fd_write__postset: '',
    fd_write: function (fd, iov, iovcnt, pnum) {
        if (fd !== 1 && fd !== 2) {
            return {{{ cDefine('EBADF') }}};
        }
        var written = 0;
        for (var i = 0; i < iovcnt; i++) {
            var base = HEAPU32[(iov + 8 * i) >> 2];
            var length = HEAPU32[(iov + 8 * i + 4) >> 2];
            if (length > 0) {
                Module['onOutput'](fd, HEAPU8.slice(base, base + length));
            }
            written += length;
        }
        HEAPU32[pnum >> 2] = written;
        return 0;
    },

    fd_read__deps: ['$Asyncify'],
    fd_read: function (fd, iov, iovcnt, pnum) {
        if (fd !== 0) {
            return {{{ cDefine('EBADF') }}};
        }
        var capacity = 0;
        for (var i = 0; i < iovcnt; i++) {
            capacity += HEAPU32[(iov + 8 * i + 4) >> 2];
        }
        // When the program resumes, this import is called once more and
        // handleSleep hands back what wakeUp was given; the buffers were
        // filled before that.
        return Asyncify.handleSleep(function (wakeUp) {
            Module['onRead'](capacity, function (bytes) {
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
