// SPDX-License-Identifier: MIT
// Opens the page from disk in headless Chromium, as a person would, and
// checks what they see: the report on the terminal's screen, the cursor
// waiting after the last address, which keys keep it waiting and which end
// it, the exit status the page then shows, and the picture's labels. Any
// console error, or any request for a file outside the page's folder,
// fails the case.
//
// Usage: node page_test.cjs PAGE_FOLDER CASE [SCREENSHOT.png]
//        node page_test.cjs --list
// Needs playwright-core (NODE_PATH) and Chromium (CHROMIUM, else
// /usr/bin/chromium). Exits 0 if the case passed, 1 if it failed.
'use strict';

const fs = require('fs');
const path = require('path');
const {pathToFileURL} = require('url');

const ROWS = 25;
const TIMEOUT_MS = 20000;
// Long enough for a program that wrongly ended to show it.
const GRACE_MS = 500;

// The tables every platform's tests share: what a person types at the
// waiting program (lines that must keep it waiting, each checked on its
// own, and then the input that must end it; "\r" is Enter, "\x7f"
// Backspace, "\x04" Ctrl-D), and the report it must show, with <A> for
// main's address and <B> for testfunc's.
const tables = path.join(__dirname, '..', '..', 'tests');
const typing = JSON.parse(fs.readFileSync(path.join(tables, 'typing.json'), 'utf8'));
const expectedReport = fs.readFileSync(path.join(tables, 'expected-report.txt'), 'utf8');

const cases = Object.fromEntries(typing.cases.map((keys) => [keys.name, keys]));
// The page runs the program again, from the start, when asked.
cases.run_again = {...cases.number, again: true};

// Rows 1 to 7 while the program waits, a being main's address and b
// testfunc's.
function reportRows(a, b) {
    return expectedReport.replaceAll('<A>', a).replaceAll('<B>', b).split('\n');
}

// Row 7 up to main's address: the message the program waits after.
const lastMessage = expectedReport.slice(expectedReport.lastIndexOf('\n') + 1, expectedReport.lastIndexOf('<A>'));

class Failure extends Error {}

function check(condition, message) {
    if (!condition) {
        throw new Failure(message);
    }
}

async function screen(page) {
    return page.evaluate((rows) => {
        const buffer = window.terminal.buffer.active;
        const text = [];
        for (let row = 0; row < rows; ++row) {
            const line = buffer.getLine(buffer.viewportY + row);
            // Each row's text without its trailing blanks, typed or not.
            text.push(line ? line.translateToString(true).replace(/ +$/, '') : '');
        }
        return {rows: text, cursor: {row: buffer.cursorY + 1, column: buffer.cursorX + 1}};
    }, ROWS);
}

function show(shown) {
    return shown.rows
        .map((text, row) => `${String(row + 1).padStart(2)}  ${JSON.stringify(text)}`)
        .filter((line, row) => row < 9 || !line.endsWith('""'))
        .join('\n') + `\ncursor at row ${shown.cursor.row}, column ${shown.cursor.column}`;
}

// Checks that the screen is the report, and the cursor where it should be
// after linesTyped lines; returns main's and testfunc's addresses.
function checkWaitingScreen(shown, linesTyped) {
    const address = /0x[1-9a-f][0-9a-f]*$/;
    const a = (shown.rows[1].match(address) || ['(main\'s address)'])[0];
    const b = (shown.rows[4].match(address) || ['(testfunc\'s address)'])[0];
    const expected = reportRows(a, b).concat(Array(ROWS - 7).fill(''));
    const cursor = linesTyped === 0 ? {row: 7, column: expected[6].length + 1}
                                    : {row: 7 + linesTyped, column: 1};
    const same = JSON.stringify(expected) === JSON.stringify(shown.rows) &&
                 cursor.row === shown.cursor.row && cursor.column === shown.cursor.column;
    check(same && a !== b,
          `the screen is not the waiting report${a === b ? ' (rows 2 and 5 share an address)' : ''}` +
              `\nexpected:\n${show({rows: expected, cursor})}\nactual:\n${show(shown)}`);
    return {a, b};
}

async function waitFor(page, what, condition) {
    const deadline = Date.now() + TIMEOUT_MS;
    for (;;) {
        const shown = await screen(page);
        if (await condition(shown)) {
            return shown;
        }
        check(Date.now() < deadline, `${what} did not happen within ${TIMEOUT_MS} ms; the screen:\n` +
                                         show(shown));
        await page.waitForTimeout(20);
    }
}

async function statusLine(page) {
    return page.locator('#status').textContent();
}

async function type(page, keys) {
    const names = {'\r': 'Enter', '\x7f': 'Backspace', '\x04': 'Control+D'};
    for (const key of keys) {
        if (names[key]) {
            await page.keyboard.press(names[key]);
        } else {
            await page.keyboard.type(key);
        }
    }
}

function visible(text) {
    return JSON.stringify(text);
}

// Waits for the report, checks the screen and the picture, types, and
// checks how the run ends.
async function runOnce(page, keys, started, screenshot) {
    await waitFor(page, 'row 7 showing main\'s address',
                  (shown) => /0x[0-9a-f]+$/.test(shown.rows[6]) && shown.rows[6].startsWith(lastMessage));
    const elapsed = Date.now() - started;
    await page.waitForTimeout(GRACE_MS);
    check((await statusLine(page)) === 'The program is running.',
          `ended before anything was typed: ${visible(await statusLine(page))}`);
    const {a, b} = checkWaitingScreen(await screen(page), 0);

    // The picture is labelled with the addresses on the screen.
    const labels = await page.evaluate(() => Object.fromEntries(
        Array.from(document.querySelectorAll('#picture .address'))
            .map((node) => [node.id, node.textContent])
            .sort()));
    const expectedLabels = {
        'after-int-a': a, 'after-int-b': b, 'after-main-holds': a,
        'before-int-a': a, 'before-main-holds': a,
        'inside-copy-held': a, 'inside-copy-holds': b, 'inside-int-a': a, 'inside-int-b': b,
        'inside-main-holds': a,
    };
    check(JSON.stringify(labels) === JSON.stringify(expectedLabels),
          `the picture's labels differ from the screen's addresses\nexpected: ${
              JSON.stringify(expectedLabels)}\n  actual: ${JSON.stringify(labels)}`);
    const hidden = await page.evaluate(() => Array.from(document.querySelectorAll('#picture .part'))
                                                 .filter((node) => getComputedStyle(node).visibility !== 'visible')
                                                 .map((node) => node.id));
    check(hidden.length === 0, `parts of the picture not shown while the program waits: ${hidden}`);
    if (screenshot) {
        await page.screenshot({path: screenshot});
    }

    let linesTyped = 0;
    for (const line of keys.keeps_waiting) {
        await type(page, line);
        ++linesTyped;
        await waitFor(page, `the echo of ${visible(line)}`, (shown) => shown.cursor.row === 7 + linesTyped);
        await page.waitForTimeout(GRACE_MS);
        check((await statusLine(page)) === 'The program is running.', `ended after ${visible(line)}`);
        checkWaitingScreen(await screen(page), linesTyped);
    }

    await type(page, keys.input);
    const deadline = Date.now() + TIMEOUT_MS;
    while ((await statusLine(page)).startsWith('The program is running') && Date.now() < deadline) {
        await page.waitForTimeout(20);
    }
    const status = await statusLine(page);
    check(status === 'The program ended with exit status 0.',
          `after ${visible(keys.input)}\nexpected: ${visible('The program ended with exit status 0.')}\n` +
              `  actual: ${visible(status)}`);
    return elapsed;
}

async function main() {
    const [folder, name, screenshot] = process.argv.slice(2);
    if (folder === '--list') {
        console.log(Object.keys(cases).join('\n'));
        return 0;
    }
    const keys = cases[name];
    if (!folder || !keys) {
        console.error(`usage: node page_test.cjs PAGE_FOLDER CASE [SCREENSHOT]; cases: ${Object.keys(cases)}`);
        return 2;
    }
    const folderUrl = pathToFileURL(path.resolve(folder)).href + '/';
    const {chromium} = require('playwright-core');
    const browser = await chromium.launch({
        executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
        // The machine has no network: Chromium's own background traffic
        // would only fail.
        args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
               '--disable-component-update', '--disable-sync'],
    });
    const problems = [];
    try {
        const page = await browser.newPage({viewport: {width: 1300, height: 880}});
        page.on('console', (message) => {
            if (message.type() === 'error') {
                problems.push(`console error: ${message.text()}`);
            }
        });
        page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
        page.on('request', (request) => {
            if (!request.url().startsWith(folderUrl)) {
                problems.push(`request outside the page's folder: ${request.url()}`);
            }
        });
        const loading = Date.now();
        await page.goto(folderUrl + 'index.html');
        const elapsed = await runOnce(page, keys, loading, screenshot);
        console.log(`line 7 on the screen ${elapsed} ms after the page began to load`);
        if (keys.again) {
            const clicked = Date.now();
            await page.click('#run-again');
            await runOnce(page, keys, clicked);
        }
        check(problems.length === 0, problems.join('\n'));
        console.log(`passed: ${name}`);
        return 0;
    } catch (error) {
        if (!(error instanceof Failure)) {
            throw error;
        }
        console.error(`FAILED: ${name}: ${error.message}`);
        if (problems.length > 0) {
            console.error(problems.join('\n'));
        }
        return 1;
    } finally {
        await browser.close();
    }
}

main().then((status) => process.exit(status), (error) => {
    console.error(error);
    process.exit(1);
});
