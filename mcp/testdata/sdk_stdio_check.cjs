'use strict';
// Drives `quarnel-cli mcp` with the reference TypeScript SDK client (1.x)
// over standard input and output and prints what it saw as one JSON line.
// Arguments: the quarnel-cli program, its data directory, a site URL to crawl.
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');
const { ResourceListChangedNotificationSchema } = require('@modelcontextprotocol/sdk/types.js');
const listChangedCounter = require('./list_changed_counter.cjs');

async function main() {
  const [cli, dataDir, siteUrl] = process.argv.slice(2);
  const transport = new StdioClientTransport({ command: cli, args: ['--data-dir', dataDir, 'mcp'], stderr: 'ignore' });
  const client = new Client({ name: 'quarnel-check', version: '1.0.0' });
  const changes = listChangedCounter();
  client.setNotificationHandler(ResourceListChangedNotificationSchema, () => changes.seen());

  await client.connect(transport);
  const report = {
    server: client.getServerVersion(),
    instructions_bytes: Buffer.byteLength(client.getInstructions() || ''),
  };
  const tools = (await client.listTools()).tools;
  report.tools = tools.map((tool) => tool.name);
  report.prompts = (await client.listPrompts()).prompts.map((prompt) => prompt.name);
  const prompt = await client.getPrompt({ name: 'find_broken_links', arguments: { crawl_id: 'x' } });
  report.prompt_first_line = prompt.messages[0].content.text.split('\n')[0];
  report.templates = (await client.listResourceTemplates()).resourceTemplates.map((t) => t.uriTemplate);
  report.resources_before = (await client.listResources()).resources.length;
  const plugins = await client.callTool({ name: 'list_plugins', arguments: { ignored: true } });
  report.list_plugins = { isError: plugins.isError === true, items: plugins.content.length };
  try {
    await client.getPrompt({ name: 'find_broken_links' });
    report.prompt_error = null;
  } catch (error) {
    report.prompt_error = error.code;
  }

  // A crawl of the loopback site, seen through list_changed.
  const started = await client.callTool({ name: 'start_crawl', arguments: { url: siteUrl, max_urls: 20 } });
  if (started.isError) {
    report.crawl = started.content[0].text;
  } else {
    const id = JSON.parse(started.content[0].text).crawl_id;
    await changes.until(1);
    report.resources = (await client.listResources()).resources.map((r) => r.uri);
    const read = await client.readResource({ uri: `quarnel://crawl/${id}` });
    report.read = { uri: read.contents[0].uri, crawl_id: JSON.parse(read.contents[0].text).crawl_id === id };
  }
  report.list_changed = changes.count;
  process.stdout.write(JSON.stringify(report) + '\n');
  await client.close();
}

main().catch((error) => {
  process.stderr.write(`${error.stack || error}\n`);
  process.exit(1);
});
