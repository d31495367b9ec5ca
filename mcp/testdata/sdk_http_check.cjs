'use strict';
// Drives `quarnel-cli serve`'s MCP HTTP server with a reference client: the
// 1.x SDK ("sdk1"), or the 2.x client pinned to 2026-07-28 ("pin") or in its
// legacy mode ("legacy"). Prints what it saw as one JSON line.
// Arguments: the server's URL, a site URL, the mode; the bearer token comes
// in QUARNEL_MCP_TOKEN so it never shows in a process list.
const listChangedCounter = require('./list_changed_counter.cjs');

async function main() {
  const [url, siteUrl, mode] = process.argv.slice(2);
  const headers = { Authorization: `Bearer ${process.env.QUARNEL_MCP_TOKEN}` };
  let client;
  let transport;
  if (mode === 'sdk1') {
    const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
    const { StreamableHTTPClientTransport } = require('@modelcontextprotocol/sdk/client/streamableHttp.js');
    const { ResourceListChangedNotificationSchema } = require('@modelcontextprotocol/sdk/types.js');
    client = new Client({ name: 'quarnel-check', version: '1.0.0' });
    transport = new StreamableHTTPClientTransport(new URL(url), { requestInit: { headers } });
    client.onListChanged = ResourceListChangedNotificationSchema;
  } else {
    const { Client, StreamableHTTPClientTransport } = require('@modelcontextprotocol/client');
    client = new Client(
      { name: 'quarnel-check', version: '1.0.0' },
      { versionNegotiation: { mode: mode === 'pin' ? { pin: '2026-07-28' } : 'legacy' } },
    );
    transport = new StreamableHTTPClientTransport(new URL(url), { requestInit: { headers } });
  }
  const changes = listChangedCounter();
  if (mode === 'sdk1') {
    client.setNotificationHandler(client.onListChanged, () => changes.seen());
  } else {
    client.setNotificationHandler('notifications/resources/list_changed', () => changes.seen());
  }

  await client.connect(transport);
  const report = { server: client.getServerVersion() };
  if (mode === 'sdk1') {
    report.protocol = transport.protocolVersion;
    report.session = typeof transport.sessionId === 'string' && transport.sessionId.length > 0;
  } else {
    report.protocol = client.getNegotiatedProtocolVersion();
  }
  if (mode === 'pin') {
    const discovered = await client.discover();
    report.supported = discovered.supportedVersions;
  }
  report.tools = (await client.listTools()).tools.length;
  report.prompts = (await client.listPrompts()).prompts.length;
  report.templates = (await client.listResourceTemplates()).resourceTemplates.length;
  const prompt = await client.getPrompt({ name: 'seo_audit' });
  report.prompt_lines = prompt.messages[0].content.text.split('\n').length;
  const plugins = await client.callTool({ name: 'list_plugins', arguments: {} });
  report.list_plugins = { isError: plugins.isError === true, items: plugins.content.length };

  let subscription = null;
  if (mode === 'pin') {
    subscription = await client.listen({ resourcesListChanged: true });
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
  if (mode === 'sdk1') await transport.terminateSession();
  await client.close();
  process.stdout.write(JSON.stringify(report) + '\n');
}

main().catch((error) => {
  process.stderr.write(`${error.stack || error}\n`);
  process.exit(1);
});
