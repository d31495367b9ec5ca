// The render benchmark's peer: puppeteer-core driving the same Chromium over
// the same pages with the same number of tabs. Each page: a new tab, load,
// the same 50 ms settle pause as ours, the document's HTML, the tab closed.
// Prints {"seconds": ..., "pages": ...} for the pages alone (launch excluded).
const fs = require('fs');
const puppeteer = require('puppeteer-core');

(async () => {
  const [chromium, tabsText, urlFile, profile] = process.argv.slice(2);
  const tabs = Number(tabsText);
  const urls = fs.readFileSync(urlFile, 'utf8').split('\n').filter(Boolean);
  const browser = await puppeteer.launch({
    executablePath: chromium, pipe: true, headless: true, userDataDir: profile,
    defaultViewport: {width: 1366, height: 768},
  });
  let next = 0;
  let done = 0;
  const started = process.hrtime.bigint();
  async function worker() {
    for (;;) {
      const i = next++;
      if (i >= urls.length) return;
      const page = await browser.newPage();
      await page.goto(urls[i], {waitUntil: 'load'});
      await new Promise((resolve) => setTimeout(resolve, 50));
      const html = await page.content();
      if (html.length > 0) done++;
      await page.close();
    }
  }
  await Promise.all(Array.from({length: tabs}, worker));
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  console.log(JSON.stringify({seconds, pages: done}));
  await browser.close();
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
