/*
 * Resolves the provider's address and key into a connection that borrows the services' transport,
 * using the configuration passed in rather than services.config.
 */
#include "api/services.h"

#include "state/user/app_config.h"

namespace quillmoor {

LlmConnection llm_connection(const Services& services, const AppConfig& config) {
  return LlmConnection{
      .transport = &services.transport,
      .provider = config.provider,
      .base_url = provider_base_url(config.provider, services.environment),
      .key = effective_api_key(config, services.environment),
  };
}

}  // namespace quillmoor
