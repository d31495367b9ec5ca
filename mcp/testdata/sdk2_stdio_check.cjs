'use strict';
// Drives `quarnel-cli mcp` with the reference client of the 2.x SDK over
// standard input and output, pinned to 2026-07-28 ("pin") or in its default
// legacy mode ("legacy"), and prints what it saw as one JSON line.
// Arguments: the quarnel-cli program, its data directory, a site URL, the mode.
const { Client } = require('@modelcontextprotocol/client');
const { StdioClientTransport } = require('@modelcontextprotocol/client/stdio');
const listChangedCounter = require('./list_changed_counter.cjs');

async function main() {
  const [cli, dataDir, siteUrl, mode] = process.argv.slice(2);
  const pinned = mode === 'pin';
  const transport = new StdioClientTransport({ command: cli, args: ['--data-dir', dataDir, 'mcp'], stderr: 'ignore' });
  const client = new Client(
    { name: 'quarnel-check', version: '1.0.0' },
    { versionNegotiation: { mode: pinned ? { pin: '2026-07-28' } : 'legacy' } },
  );
  const changes = listChangedCounter();
  client.setNotificationHandler('notifications/resources/list_changed', () => changes.seen());

  await client.connect(transport);
  const report = { protocol: client.getNegotiatedProtocolVersion(), server: client.getServerVersion() };
  if (pinned) {
    const discovered = await client.discover();
    report.supported = discovered.supportedVersions;
    report.instructions_bytes = Buffer.byteLength(discovered.instructions || '');
  }
  report.tools = (await client.listTools()).tools.length;
  report.prompts = (await client.listPrompts()).prompts.length;
  report.templates = (await client.listResourceTemplates()).resourceTemplates.length;
  const prompt = await client.getPrompt({ name: 'seo_audit' });
  report.prompt_lines = prompt.messages[0].content.text.split('\n').length;
  const plugins = await client.callTool({ name: 'list_plugins', arguments: {} });
  report.list_plugins = { isError: plugins.isError === true, items: plugins.content.length };

  let subscription = null;
  if (pinned) {
    subscription = await client.listen({ resourcesListChanged: true, toolsListChanged: true });
    report.honored = subscription.honoredFilter;
  }
  const started = await client.callTool({ name: 'start_crawl', arguments: { url: siteUrl, max_urls: 20 } });
  if (started.isError) {
    report.crawl = started.content[0].text;
  } else {
    const id = JSON.parse(started.content[0].text).crawl_id;
    await changes.until(1);
    const read = await client.readResource({ uri: `quarnel://crawl/${id}` });
    report.read = JSON.parse(read.contents[0].text).crawl_id === id;
  }
  report.list_changed = changes.count;
  if (subscription) await subscription.close();
  process.stdout.write(JSON.stringify(report) + '\n');
  await client.close();
}

main().catch((error) => {
  process.stderr.write(`${error.stack || error}\n`);
  process.exit(1);
});
