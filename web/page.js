// SPDX-License-Identifier: MIT
// Runs the program in a terminal drawn by xterm.js, as it would run at a
// console: what it writes reaches the terminal byte for byte, and what the
// person types is echoed and edited there, and handed to the program a
// line at a time, when they press Enter. Beside it, the picture shows this
// run's addresses, each part as its line is printed.
//
// A run can also be stepped through. The program pauses at each of its
// events (web/terminal-io.js): the highlighted source line is the one in
// progress, found from the program's own stack; the terminal, the picture
// and a sentence in plain words show the state so far. Each step is kept,
// so that earlier ones can be shown again.
(() => {
    'use strict';

    const text = pageText;
    const byId = (id) => document.getElementById(id);

    document.documentElement.lang = text.language;
    document.title = text.title;
    // Fills node with a sentence, each {NAME} in it replaced by the node's
    // part named NAME.
    const fill = (node, sentence) => {
        const slots = new Map(Array.from(node.querySelectorAll('[data-slot]'),
                                         (slot) => [slot.dataset.slot, slot]));
        node.replaceChildren(...sentence.split(/\{(\w+)\}/).map(
            (piece, index) => (index % 2 === 1 ? slots.get(piece) : document.createTextNode(piece))));
    };
    for (const node of document.querySelectorAll('[data-text]')) {
        fill(node, text[node.dataset.text]);
    }
    for (const node of document.querySelectorAll('[data-label]')) {
        node.setAttribute('aria-label', text[node.dataset.label]);
    }

    // In a course page's frame (index.html?embed), the run alone; with
    // #step, a stepped run from the start.
    const embedded = new URLSearchParams(location.search).has('embed');
    document.body.classList.toggle('embed', embedded);

    // The terminal takes the room there is, up to 80 columns of 14-pixel
    // text; where that is too wide (a phone), the text gets smaller, down
    // to 12 pixels, and the columns fewer: the program's longest line, 44
    // characters here, still fits.
    const FONT = '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace';
    const terminalBox = byId('terminal');
    const fit = () => {
        const style = getComputedStyle(terminalBox);
        const room = document.querySelector('main').clientWidth - parseFloat(style.paddingLeft) -
            parseFloat(style.paddingRight);
        const context = document.createElement('canvas').getContext('2d');
        const columnsAt = (fontSize) => {
            context.font = `${fontSize}px ${FONT}`;
            return Math.floor(room / (context.measureText('0').width + 0.05));
        };
        const fontSize = [14, 13].find((size) => columnsAt(size) >= 48) || 12;
        return {fontSize, cols: Math.max(20, Math.min(80, columnsAt(fontSize)))};
    };
    const fitted = fit();
    const terminal = new Terminal({
        rows: 25,
        cols: fitted.cols,
        // The program ends its lines with a line feed alone; a terminal
        // driver would add the carriage return.
        convertEol: true,
        fontFamily: FONT,
        fontSize: fitted.fontSize,
        // What reaches the terminal also reaches a screen reader, read out
        // as it arrives, and the screen can be read line by line.
        screenReaderMode: true,
    });
    terminal.open(terminalBox);
    // The screen, for the tests and the curious.
    window.terminal = terminal;
    addEventListener('resize', () => {
        const {fontSize, cols} = fit();
        if (fontSize !== terminal.options.fontSize) {
            terminal.options.fontSize = fontSize;
        }
        if (cols !== terminal.cols) {
            terminal.resize(cols, terminal.rows);
        }
    });

    // The terminal takes every key for the program but two, which take the
    // focus out of it: Tab (and Shift+Tab), as anywhere on the page, since
    // the program never needs a tab; and Esc, to what follows it.
    terminal.attachCustomKeyEventHandler((event) => {
        if (event.key === 'Tab') {
            return false;
        }
        if (event.key !== 'Escape') {
            return true;
        }
        if (event.type === 'keydown') {
            const focusable = Array.from(document.querySelectorAll('button, input, [tabindex="0"]'))
                .filter((node) => !node.disabled && node.offsetParent !== null && !terminalBox.contains(node));
            const after = focusable.find(
                (node) => terminalBox.compareDocumentPosition(node) & Node.DOCUMENT_POSITION_FOLLOWING);
            (after || focusable[0]).focus();
        }
        return false;
    });

    const statusLine = byId('status');
    const narration = byId('narration');
    const note = byId('note');
    const buttons = {
        stepThrough: byId('step-through'),
        previous: byId('previous-step'),
        next: byId('next-step'),
        toEnd: byId('run-to-end'),
        again: byId('run-again'),
    };
    const encoder = new TextEncoder();
    const decoder = new TextDecoder();
    const END_OF_INPUT = new Uint8Array(0);
    // The most characters of a line the terminal shows as they are typed.
    const ECHO_LIMIT = 2000;
    // How many bytes the program reads before the browser gets a turn.
    const TURN_BYTES = 64 * 1024;
    // The program's WebAssembly, unpacked once for every run.
    const wasm = new Response(new Blob([Uint8Array.from(atob(programWasm), (c) => c.charCodeAt(0))])
        .stream().pipeThrough(new DecompressionStream('gzip'))).arrayBuffer();

    // --- The source and the line in progress ---------------------------------

    const sourceLines = Array.from(document.querySelectorAll('#source li'), (item) => item.textContent);

    // The line of the source that a frame of the program's stack is at, or 0
    // if the frame is not in code compiled from the source.
    const lineOfFrame = (index, offset) => {
        const code = programLines[index];
        if (!code || offset < code.start || offset >= code.end) {
            return 0;
        }
        let line = 0;
        for (const [at, row] of code.rows) {
            if (at > offset) {
                break;
            }
            line = row;
        }
        return line;
    };

    // The source line of each frame of the program's stack, innermost
    // first: 0 for a frame that is not in code compiled from the source.
    const linesOfStack = (stack) => Array.from(
        stack.matchAll(/wasm-function\[(\d+)\]:0x([0-9a-f]+)/g),
        (match) => lineOfFrame(Number(match[1]), parseInt(match[2], 16)));

    // The lines of the statement that line belongs to: a statement goes on
    // over the lines before it that end in neither ;, { nor }.
    const statementAt = (line) => {
        let first = line;
        while (first > 1 && !/[;{}]\s*$|^\s*(\/\/.*)?$|^\s*#/.test(sourceLines[first - 2])) {
            --first;
        }
        return {first, last: line};
    };

    // The line whose string holds text (a message without its address), or 0.
    const lineWriting = (written) => {
        const message = written.replace(/0x[0-9a-f]+/g, '').replace(/\n/g, '');
        if (message.trim() === '') {
            return 0;
        }
        return sourceLines.findIndex((line) => line.includes(`"\\n${message}"`) ||
                                               line.includes(`"${message}"`)) + 1;
    };

    const highlight = (statement) => {
        for (const item of document.querySelectorAll('#source li.current')) {
            item.classList.remove('current');
            item.removeAttribute('aria-current');
        }
        if (!statement) {
            return;
        }
        for (let line = statement.first; line <= statement.last; ++line) {
            byId(`line-${line}`).classList.add('current');
        }
        const first = byId(`line-${statement.first}`);
        first.setAttribute('aria-current', 'step');
        // The statement near the middle of the listing, which scrolls on
        // its own; the page itself stays where it is.
        const listing = byId('source');
        listing.scrollTop = first.offsetTop - listing.clientHeight / 3;
    };

    // --- The picture -----------------------------------------------------------

    // Each line of the report: what it says, the labels its address fills
    // and the parts of the picture it shows (for testfunc's new address,
    // the old arrow turns grey too).
    const reportLines = [
        {
            message: /\n Before testfunc {6}newptr is: (0x[0-9a-f]+)\n/,
            labels: ['before-main-holds', 'before-int-a'],
            shows: ['part-before'],
        },
        {
            message: /\n inside fuct newptr is: (0x[0-9a-f]+)\n/,
            labels: ['inside-main-holds', 'inside-copy-held', 'inside-int-a'],
            shows: ['part-inside'],
        },
        {
            message: /\n inside fuct newptr changed to: (0x[0-9a-f]+)\n/,
            labels: ['inside-copy-holds', 'inside-int-b', 'after-int-b'],
            shows: ['part-changed', 'part-changed-target', 'copy-old-arrow'],
        },
        {
            message: /\n Return from testfunc newptr is: (0x[0-9a-f]+)$/,
            labels: ['after-main-holds', 'after-int-a'],
            shows: ['part-after'],
        },
    ];

    // Draws the parts of the picture whose lines output holds, and says in
    // words what it shows. The program writes each line whole (the C
    // library hands it over in one piece).
    const picture = byId('picture');
    const drawPicture = (output) => {
        const found = reportLines.map((line) => (line.message.exec(output) || [])[1]);
        const [a, , b, back] = found;
        const words = [a ? text.pictureSaysBefore(a) : text.pictureSaysNothing];
        if (found[1]) {
            words.push(text.pictureSaysInside(found[1]));
        }
        if (b) {
            words.push(text.pictureSaysChanged(b));
        }
        if (back) {
            words.push(text.pictureSaysAfter(back, b));
        }
        picture.setAttribute('aria-label', words.join(' '));
        for (const node of document.querySelectorAll('#picture .shown')) {
            node.classList.remove('shown');
        }
        for (const node of document.querySelectorAll('#picture .address')) {
            node.textContent = '';
        }
        for (const line of reportLines) {
            const found = line.message.exec(output);
            if (!found) {
                continue;
            }
            for (const id of line.labels) {
                byId(id).textContent = found[1];
            }
            for (const id of line.shows) {
                byId(id).classList.add('shown');
            }
        }
    };

    // --- A run -------------------------------------------------------------------

    let current = null;

    // One run of the program: straight through, or stepped. Each step
    // records what the page showed, so that it can be shown again.
    class Run {
        constructor(stepped) {
            // A stepped run shows each step; it pauses at each, until the
            // learner lets it run to the end or it reads its input.
            this.stepped = stepped;
            this.pausing = stepped;
            this.line = '';
            this.echoed = 0;
            this.bytesRead = 0;
            this.sinceTurn = 0;
            this.typed = [];
            this.reading = null;
            this.ended = false;
            // Everything that reached the terminal, and the program's own
            // standard output.
            this.screen = '';
            this.output = '';
            // Main's integer, as allocated.
            this.mainAddress = '';
            this.steps = [];
            this.shown = -1;
            this.paused = null;
        }

        get isCurrent() {
            return current === this;
        }

        // What reaches the terminal: straight to the screen, or, in a
        // stepped run, kept for show.
        write(written) {
            this.screen += written;
            if (this.isCurrent && (!this.stepped || this.shown === this.steps.length - 1)) {
                terminal.write(written);
            }
        }

        // What the program does: each event, then resume when it may go on.
        // The hooks of web/steps.cpp also see the library's own doings, in
        // code compiled with the source (its inline functions, run before
        // main starts, say): an event counts only where the frame that
        // caused it is in main or testfunc.
        onEvent(event, resume) {
            if (this.ended) {
                return;
            }
            // A long line is read in many pieces: only the first read is a
            // step.
            if (event.kind === 'read' && this.steps.some((earlier) => earlier.kind === 'read')) {
                this.reading = {capacity: event.capacity, resume};
                this.deliver();
                return;
            }
            const lines = linesOfStack(event.stack());
            // The frame below the hook's (or operator new's): the function
            // that started or ended, or the code that allocated.
            const caller = lines[1] || 0;
            const own = lines.find((line) => line > 0) || 0;
            const address = event.address ? `0x${event.address.toString(16)}` : '';
            const step = {kind: event.kind, line: caller, sentence: ''};
            if (['start', 'finish', 'allocation', 'call', 'return'].includes(event.kind) && !caller) {
                resume();
                return;
            }
            if (event.kind === 'start') {
                step.sentence = text.start;
            } else if (event.kind === 'finish') {
                // Said once the exit status is known (end).
                step.sentence = '';
            } else if (event.kind === 'allocation') {
                if (!this.mainAddress) {
                    this.mainAddress = address;
                    step.sentence = text.allocationInMain(address);
                } else {
                    step.sentence = text.allocationInTestfunc(address);
                }
            } else if (event.kind === 'call') {
                // The call itself, in main, is the frame below testfunc's.
                step.line = lines[2] || caller;
                step.sentence = text.call(this.mainAddress);
            } else if (event.kind === 'return') {
                step.sentence = text.return(this.mainAddress);
            } else if (event.kind === 'write') {
                const written = decoder.decode(event.bytes);
                this.write(written);
                if (event.fd === 1) {
                    this.output += written;
                    if (!this.pausing && this.isCurrent) {
                        drawPicture(this.output);
                    }
                }
                step.line = own;
                const visibleText = written.replace(/\n/g, '');
                step.sentence = visibleText === '' ? text.lineEnd : text.output(visibleText);
                const writer = lineWriting(written);
                const statement = statementAt(own);
                if (writer && own && (writer < statement.first || writer > statement.last)) {
                    step.sentence += ` ${text.heldBack(writer)}`;
                }
            } else if (event.kind === 'read') {
                step.line = own;
                step.sentence = text.read;
            }
            this.record(step);
            if (event.kind === 'read') {
                this.reading = {capacity: event.capacity, resume};
                this.show();
                if (this.stepped && this.isCurrent) {
                    terminal.focus();
                }
                this.deliver();
            } else if (this.pausing && this.isCurrent) {
                this.paused = resume;
                this.show();
            } else {
                if (this.stepped && this.isCurrent) {
                    this.show();
                }
                resume();
            }
        }

        record(step) {
            this.steps.push({
                ...step,
                statement: step.line ? statementAt(step.line) : null,
                screen: this.screen.length,
                output: this.output.length,
            });
            if (this.shown === this.steps.length - 2) {
                this.shown = this.steps.length - 1;
            }
        }

        // Shows the step this.shown: the terminal, the picture, the line in
        // progress and what happened, as they were at that step.
        show() {
            if (!this.isCurrent) {
                return;
            }
            const newest = this.steps.length - 1;
            const step = this.steps[this.shown];
            const live = this.shown === newest;
            if (this.stepped) {
                // The screen as it was: cleared (ESC c, in turn with the
                // writes already on their way), then written again.
                const screen = this.screen.slice(0, live ? this.screen.length : step.screen);
                terminal.write(`\x1bc${screen}`);
                highlight(step ? step.statement : null);
                narration.textContent = step ? step.sentence : '';
            }
            const output = this.output.slice(0, live ? this.output.length : step.output);
            drawPicture(output);
            if (this.ended && live) {
                statusLine.textContent = text.ended(this.status);
            } else if (!live) {
                statusLine.textContent = text.replaying(this.shown + 1, newest + 1);
            } else if (this.reading) {
                statusLine.textContent = this.stepped ? text.waitingForInput : text.running;
            } else {
                statusLine.textContent = this.pausing ? text.stepping(this.shown + 1) : text.running;
            }
            this.updateButtons();
        }

        updateButtons() {
            const newest = this.steps.length - 1;
            buttons.previous.disabled = !this.stepped || this.shown <= 0;
            buttons.next.disabled = !this.stepped || (this.shown === newest && !this.paused);
            buttons.toEnd.disabled = !this.pausing || this.ended || this.reading !== null;
        }

        next() {
            if (!this.stepped) {
                return;
            }
            if (this.shown < this.steps.length - 1) {
                ++this.shown;
                this.show();
            } else if (this.paused) {
                const resume = this.paused;
                this.paused = null;
                // The program resumes from a fresh task, with none of its
                // own code on the stack below it.
                setTimeout(resume, 0);
            }
        }

        previous() {
            if (this.stepped && this.shown > 0) {
                --this.shown;
                this.show();
            }
        }

        // Lets the program go on without pausing; it still waits for input.
        toEnd() {
            if (!this.pausing || this.ended) {
                return;
            }
            this.pausing = false;
            this.shown = this.steps.length - 1;
            this.show();
            if (this.paused) {
                const resume = this.paused;
                this.paused = null;
                setTimeout(resume, 0);
            }
        }

        // Hands the waiting read what has been typed, if anything has. After
        // each stretch of a long line, the browser gets its turn.
        deliver() {
            if (!this.reading || this.typed.length === 0) {
                return;
            }
            if (this.sinceTurn >= TURN_BYTES) {
                this.sinceTurn = 0;
                setTimeout(() => this.deliver(), 0);
                return;
            }
            const reading = this.reading;
            const chunk = this.typed[0];
            const bytes = chunk.subarray(0, reading.capacity);
            this.bytesRead += bytes.length;
            this.sinceTurn += bytes.length;
            if (bytes.length === chunk.length) {
                this.typed.shift();
            } else {
                this.typed[0] = chunk.subarray(bytes.length);
            }
            this.reading = null;
            // Once the person has answered, the rest of the run goes on by
            // itself.
            this.pausing = false;
            reading.resume(bytes);
        }

        send(bytes) {
            this.typed.push(bytes);
            setTimeout(() => this.deliver(), 0);
        }

        // What a terminal in its usual, line-at-a-time mode does with keys.
        // A long paste arrives as one piece: its echo is cut short (the
        // note says so), but the line keeps every character.
        type(data) {
            if (this.ended) {
                return;
            }
            let echo = '';
            const flush = () => {
                if (echo) {
                    this.write(echo);
                    echo = '';
                }
            };
            for (const key of data) {
                if (key === '\r') {
                    echo += '\r\n';
                    flush();
                    this.send(encoder.encode(`${this.line}\n`));
                    this.endLine();
                } else if (key === '\x7f' || key === '\b') {
                    if (this.line.length > 0) {
                        const shown = this.echoed >= this.line.length;
                        // The last character, which may take two code units.
                        const last = /[\uDC00-\uDFFF]/.test(this.line.at(-1)) && this.line.length > 1 ? 2 : 1;
                        this.line = this.line.slice(0, -last);
                        if (shown) {
                            echo += '\b \b';
                            this.echoed = this.line.length;
                        }
                    }
                } else if (key === '\x04') {
                    // Ctrl-D: on an empty line, the end of input; otherwise
                    // the line so far, without a line end.
                    flush();
                    this.send(this.line === '' ? END_OF_INPUT : encoder.encode(this.line));
                    this.endLine();
                } else if (key >= ' ') {
                    this.line += key;
                    if (this.echoed < ECHO_LIMIT) {
                        echo += key;
                        this.echoed += key.length;
                    }
                }
            }
            flush();
            if (this.line.length > this.echoed) {
                note.textContent = text.echoCut(this.line.length, this.echoed);
            }
        }

        endLine() {
            this.line = '';
            this.echoed = 0;
        }

        end(status) {
            this.status = status;
            const last = this.steps[this.steps.length - 1];
            if (last && last.kind === 'finish') {
                last.sentence = text.exit(status);
                last.screen = this.screen.length;
                last.output = this.output.length;
            } else {
                this.record({kind: 'finish', line: 0, sentence: text.exit(status)});
            }
            this.ended = true;
            this.paused = null;
            this.shown = this.steps.length - 1;
            this.show();
            if (this.isCurrent) {
                buttons.again.hidden = false;
            }
        }

        async start() {
            const program = await createProgram({
                wasmBinary: await wasm,
                onEvent: (event, resume) => this.onEvent(event, resume),
            });
            const status = await program.ccall('main', 'number', ['number', 'number'], [0, 0],
                                               {async: true});
            program._fflush(0);
            this.end(status);
        }
    }

    const start = (stepped) => {
        const run = new Run(stepped);
        current = run;
        terminal.reset();
        drawPicture('');
        highlight(null);
        narration.textContent = '';
        note.textContent = '';
        statusLine.textContent = text.running;
        buttons.again.hidden = true;
        run.updateButtons();
        if (!stepped && !embedded) {
            terminal.focus();
        }
        run.start().catch((error) => {
            run.ended = true;
            statusLine.textContent = text.failed(error);
            throw error;
        });
    };

    terminal.onData((data) => current?.type(data));

    // On a touch screen, a tap on the terminal goes to the plain input
    // line, which an on-screen keyboard can type in (the terminal's own
    // hidden input takes no text from one): Enter there types the line.
    const inputLine = byId('input-line');
    const inputText = byId('input-text');
    terminalBox.addEventListener('touchend', (event) => {
        event.preventDefault();
        document.body.classList.add('touch');
        inputText.focus();
    });
    inputLine.addEventListener('submit', (event) => {
        event.preventDefault();
        current?.type(`${inputText.value}\r`);
        inputText.value = '';
    });
    buttons.stepThrough.addEventListener('click', () => start(true));
    buttons.previous.addEventListener('click', () => current?.previous());
    buttons.next.addEventListener('click', () => current?.next());
    buttons.toEnd.addEventListener('click', () => current?.toEnd());
    buttons.again.addEventListener('click', () => start(false));

    // The keys for stepping work wherever the terminal, which takes every
    // key for the program, does not have the focus.
    document.addEventListener('keydown', (event) => {
        if (event.target.closest('#terminal') || event.altKey || event.ctrlKey || event.metaKey) {
            return;
        }
        const actions = {ArrowRight: 'next', ArrowLeft: 'previous', End: 'toEnd'};
        const action = actions[event.key];
        if (action && current) {
            event.preventDefault();
            current[action]();
        }
    });

    // The current run, for the tests and the curious.
    Object.defineProperty(window, 'pageRun', {get: () => current});

    start(location.hash === '#step');
})();
