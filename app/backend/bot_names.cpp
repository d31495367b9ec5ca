#include "app/backend/bot_names.h"

namespace quarnel::app {
namespace {

using store::BotFamily;

constexpr KnownBot kBots[] = {
    {"gptbot", "GPTBot", "GPTBot", BotFamily::ai},
    {"oai_searchbot", "OAI-SearchBot", "OAI-SearchBot", BotFamily::ai},
    {"chatgpt_user", "ChatGPT-User", "ChatGPT-User", BotFamily::ai},
    {"claudebot", "ClaudeBot", "ClaudeBot", BotFamily::ai},
    {"anthropic_ai", "Anthropic AI", "anthropic-ai", BotFamily::ai},
    {"perplexitybot", "PerplexityBot", "PerplexityBot", BotFamily::ai},
    {"perplexity_user", "Perplexity-User", "Perplexity-User", BotFamily::ai},
    {"ccbot", "CCBot", "CCBot", BotFamily::ai},
    {"bytespider", "Bytespider", "Bytespider", BotFamily::ai},
    {"amazonbot", "Amazonbot", "Amazonbot", BotFamily::ai},
    {"meta_externalagent", "Meta External Agent", "meta-externalagent", BotFamily::ai},
    {"duckassistbot", "DuckAssistBot", "DuckAssistBot", BotFamily::ai},
    {"googlebot", "Googlebot", "Googlebot", BotFamily::search},
    {"bingbot", "Bingbot", "bingbot", BotFamily::search},
    {"applebot", "Applebot", "Applebot", BotFamily::search},
    {"yandexbot", "YandexBot", "YandexBot", BotFamily::search},
};

}  // namespace

std::span<const KnownBot> known_bots() { return kBots; }

std::string bot_display_name(std::string_view id) {
  for (const KnownBot& bot : kBots) {
    if (bot.id == id) return std::string(bot.display_name);
  }
  return std::string(id);
}

}  // namespace quarnel::app
