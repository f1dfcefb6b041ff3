/*
 * Joins the network's pieces into one string in nesting order, on the first call, and keeps it.
 */
#include "player/network/ApplicationNetwork.h"

#include "player/network/NetworkParts.h"

const std::string& application_network_text() {
  static const std::string text = std::string(kNetworkLibraries) + kNetworkApplicationHead + kNetworkPlayback +
                                  kNetworkControlPanel + kNetworkAzEl + kNetworkDialogs + kNetworkApplicationTail;
  return text;
}
