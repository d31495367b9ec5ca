'use strict';
// Starts the Claude Desktop entry of the set-up snippets as that client would
// (its command, arguments and environment), with the globally installed
// mcp-remote in place of `npx -y mcp-remote@<pin>` so nothing is downloaded,
// and lists the tools through it with the 1.x SDK's stdio client.
// Arguments: the snippet's text, the folder mcp-remote may keep its files in.
const path = require('path');
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');

async function main() {
  const [snippet, home] = process.argv.slice(2);
  const entry = JSON.parse(snippet).mcpServers.quarnel;
  if (entry.command !== 'npx' || entry.args[0] !== '-y' || entry.args[1] !== 'mcp-remote@0.15.1') {
    throw new Error(`unexpected command: ${entry.command} ${entry.args.join(' ')}`);
  }
  const proxy = path.join(process.env.NODE_PATH, 'mcp-remote', 'dist', 'proxy.js');
  const transport = new StdioClientTransport({
    command: process.execPath,
    args: [proxy, ...entry.args.slice(2)],
    env: { ...entry.env, PATH: process.env.PATH, HOME: home, MCP_REMOTE_CONFIG_DIR: home },
    stderr: 'ignore',
  });
  const client = new Client({ name: 'quarnel-check', version: '1.0.0' });
  await client.connect(transport);
  const tools = (await client.listTools()).tools.length;
  process.stdout.write(JSON.stringify({ server: client.getServerVersion(), tools }) + '\n');
  await client.close();
}

main().catch((error) => {
  process.stderr.write(`${error.stack || error}\n`);
  process.exit(1);
});
