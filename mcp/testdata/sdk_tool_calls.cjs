'use strict';
// Drives `quarnel-cli mcp` with the reference TypeScript SDK client (1.x)
// and calls every tool on a finished crawl of the sample site, in a user's
// order: reads first, then imports, exports, accepted findings, a crawl run
// held by a stalling site, mirrors, profiles and deleting last. Prints one
// JSON line per call: {tool, arguments, isError, text}, the text as the
// server wrote it (the caller parses it strictly and compares it).
// Arguments: the quarnel-cli program, its data directory, the sample site's
// URL, the stalling site's URL, the import folder.
const fs = require('fs');
const path = require('path');
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');

async function main() {
  const [cli, dataDir, site, stalling, importDir] = process.argv.slice(2);
  const transport = new StdioClientTransport({ command: cli, args: ['--data-dir', dataDir, 'mcp'], stderr: 'ignore' });
  const client = new Client({ name: 'quarnel-golden', version: '1.0.0' });
  await client.connect(transport);
  const out = (record) => process.stdout.write(JSON.stringify(record) + '\n');

  const tools = (await client.listTools()).tools.map((tool) => tool.name);
  out({ tools });
  const call = async (tool, args = {}) => {
    let result;
    try {
      result = await client.callTool({ name: tool, arguments: args }, undefined, { timeout: 150000 });
    } catch (error) {
      // A protocol error (unreadable arguments) is golden too.
      if (typeof error.code !== 'number') throw error;
      out({ tool, arguments: args, error: { code: error.code, message: error.message } });
      return null;
    }
    const text = result.content.map((item) => item.text).join('\n');
    out({ tool, arguments: args, isError: result.isError === true, text });
    return result.isError ? null : JSON.parse(text);
  };
  const home = site;
  const page = new URL('/s0/p1.html', site).href;

  // What is there: the sample crawl, opened by its file.
  const listed = await call('list_crawls');
  const file = listed.crawls[0].path;
  await call('open_crawl', { path: path.join(dataDir, 'nowhere.quarnel') });
  const id = (await call('open_crawl', { path: file })).crawl_id;
  const lookalike = path.join(path.dirname(file), 'lookalike.quarnel');
  fs.writeFileSync(lookalike, 'not a crawl\n');
  await call('open_crawl', { path: lookalike });
  await call('crawl_status', { crawl_id: id });
  await call('crawl_status', { crawl_id: 'nope' });
  await call('list_plugins');
  await call('chromium_status');
  await call('get_config');
  await call('get_config', { crawl_id: id });
  await call('get_config', { profile: 'nope' });

  // Reading the crawl.
  await call('list_filters', { tab: 'page_titles' });
  await call('list_filters', { crawl_id: id, tab: 'response_codes' });
  await call('query_urls', { crawl_id: id, limit: 5 });
  await call('query_urls', { crawl_id: id, filter: 'response_codes.client_error_4xx', columns: ['url', 'status'] });
  await call('query_urls', { crawl_id: id, sort_by: 'nope' });
  await call('query_urls', { crawl_id: id, limit: 10.5 });
  await call('get_url_details', { crawl_id: id, url: page, link_sample: 3 });
  await call('get_url_details', { crawl_id: id, url: new URL('/not-crawled', site).href });
  await call('get_inlinks', { crawl_id: id, url: page, limit: 3 });
  await call('get_outlinks', { crawl_id: id, url: page, limit: 3 });
  const issues = await call('list_issues', { crawl_id: id, limit: 5 });
  await call('list_issues', { crawl_id: id, kind: 'nope' });
  const issue = issues.issues.find((entry) => !entry.plugin).id;
  await call('get_issue_urls', { crawl_id: id, issue_id: issue, limit: 2 });
  await call('get_issue_urls', { crawl_id: id, issue_id: 'nope.nope' });
  await call('content_grade', { crawl_id: id, url: page, keyword: 'crawl' });
  await call('ngrams', { crawl_id: id, max_n: 2, limit: 5 });
  await call('serp_preview', { crawl_id: id, page_url: home });
  await call('serp_preview', { title: 'A title', description: 'A description.', url: 'https://example.com/a' });
  await call('list_accepted', { crawl_id: id });

  // Product cards and recommendation scenarios.
  await call('list_cards', { crawl_id: id, limit: 3 });
  await call('get_card', { crawl_id: id, url: page, text_limit: 200 });
  await call('get_card', { crawl_id: id, url: new URL('/css/site.css', site).href });
  await call('search_cards', { crawl_id: id, query: 'crawl', limit: 3 });
  await call('propose_card_properties', {
    crawl_id: id,
    url: page,
    proposed_by: 'golden',
    properties: [
      { key: 'color', value: 'violet', quote: 'jasmine violet harbor raven cobalt hollow summit orbit quartz copper opal prairie.' },
      { key: 'material', value: 'wool', quote: 'made of soft wool' },
      { key: 'colour', value: 'red', quote: 'red' },
    ],
  });
  await call('propose_card_properties', { crawl_id: id, url: page, properties: [] });
  await call('propose_card_properties', { crawl_id: id, url: page, properties: [{ key: 'color' }] });
  await call('get_card', { crawl_id: id, url: page, text_limit: 0 });
  await call('get_card', { crawl_id: id, url: page, view: 'published', text_limit: 0 });
  await call('list_scenarios', { crawl_id: id });
  await call('propose_scenarios', {
    crawl_id: id,
    scenarios: [
      { name: 'Summer walker', need: 'A light red shirt for long walks in the heat', scope: 'clothing' },
      { name: 'Gift buyer', need: 'Something made of wool under 50 euros', expected: [page] },
    ],
  });
  await call('propose_scenarios', { crawl_id: id, scenarios: [{ name: 'No need', need: '  ' }] });
  await call('propose_scenarios', { crawl_id: id, scenarios: [{ name: 'Nameless' }] });
  const scenarios = (await call('list_scenarios', { crawl_id: id, limit: 1 })) || { scenarios: [{ id: 'none' }] };
  await call('list_scenarios', { crawl_id: id, offset: 1 });
  const recommended = [{ url: page, reasons: [{ text: 'It is red', quote: 'red' }] }];
  await call('submit_recommendation', {
    crawl_id: id, scenario_id: scenarios.scenarios[0].id, run_label: 'golden', products: recommended,
  });
  await call('submit_recommendation', {
    crawl_id: id, scenario_id: 'nope', run_label: 'golden', products: [], missing: [], no_fit: true,
  });
  await call('submit_recommendation', {
    crawl_id: id, scenario_id: 'nope', run_label: 'golden', products: [recommended[0], recommended[0], recommended[0], recommended[0]],
  });

  // Imports from the import folder.
  await call('import_data', { crawl_id: id, path: path.join(importDir, 'clicks.csv') });
  await call('import_data', { crawl_id: id, path: path.join(dataDir, 'settings.json') });
  await call('import_logs', { crawl_id: id, paths: [path.join(importDir, 'access.log')] });
  await call('query_urls', { crawl_id: id, filter: 'internal.html', limit: 2 });
  await call('query_urls', { crawl_id: id, tab: 'logs' });
  await call('query_urls', { crawl_id: id, tab: 'logs', filter: 'nope' });

  // Exports into the exports folder.
  await call('export', { crawl_id: id, tab: 'internal', format: 'csv' });
  await call('export', { crawl_id: id, tab: 'internal', path: '../outside.csv' });
  await call('bulk_export', { crawl_id: id, which: 'link_graph', format: 'json' });
  await call('bulk_export', { crawl_id: id, which: 'inlinks_of' });
  await call('report', { crawl_id: id, report: 'crawl_summary' });
  await call('generate_sitemap', { crawl_id: id });

  // Accepting a finding and taking it back.
  await call('accept_finding', { crawl_id: id, issue_id: issue, note: 'on purpose' });
  await call('list_accepted', { crawl_id: id });
  await call('list_issues', { crawl_id: id, limit: 2 });
  await call('accept_finding', { crawl_id: id, issue_id: 'internal.html' });
  await call('unaccept_finding', { crawl_id: id, issue_id: issue });
  await call('unaccept_finding', { crawl_id: id, issue_id: issue });

  // A crawl of a site that never answers: paused, resumed, stopped.
  const held = (await call('start_crawl', { url: stalling, threads: 1, max_urls: 5, name: 'held' })).crawl_id;
  await call('pause_crawl', { crawl_id: held });
  await call('pause_crawl', { crawl_id: ` ${held} ` });
  await call('resume_crawl', { crawl_id: held });
  await call('stop_crawl', { crawl_id: held });
  await call('crawl_status', { crawl_id: held, wait_seconds: 60 });
  await call('start_crawl', {});
  await call('resume_crawl', { path: lookalike });

  // A second crawl of the sample site, analysed again and compared.
  const again = (await call('start_crawl', { url: home, threads: 1, name: 'again' })).crawl_id;
  await call('crawl_status', { crawl_id: again, wait_seconds: 120 });
  await call('run_analysis', { crawl_id: again });
  await call('compare_crawls', { old_crawl_id: id, new_crawl_id: again, limit: 5 });

  // Mirrors: one of the sample site to its end, one of the stalling site cancelled.
  const mirror = (await call('mirror_site', { urls: [home], level: 1 })).job_id;
  await call('mirror_status', { job_id: mirror, wait_seconds: 120 });
  const cancelled = (await call('mirror_site', { urls: [stalling] })).job_id;
  await call('cancel_mirror', { job_id: cancelled });
  await call('mirror_status', { job_id: cancelled, wait_seconds: 60 });
  await call('cancel_mirror', { job_id: ` ${cancelled}` });
  await call('list_mirrors');
  await call('mirror_status', { job_id: 'nope' });
  await call('mirror_site', { urls: [home], directory: '/tmp' });

  // Profiles.
  await call('set_config', { profile: 'golden', config: { max_urls: 50, user_agent: 'Golden/1.0' } });
  await call('get_config', { profile: 'golden' });
  await call('set_config', { profile: 'golden', config: { no_such_field: 1 } });

  // Deleting last.
  await call('delete_crawl', { crawl_id: again });
  await call('delete_crawl', { crawl_id: again, confirm: true });
  await call('delete_crawl', { path: '/etc/passwd', confirm: true });

  await client.close();
}

main().catch((error) => {
  process.stderr.write(`${error.stack || error}\n`);
  process.exit(1);
});
