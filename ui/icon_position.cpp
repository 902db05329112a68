/*
 * Computes a centred drawing position; an icon wider than the client area gets a negative x, as in
 * (20 - 32 + 1) / 2 = -5.
 */
#include "ui/icon_position.h"

QPoint IconDrawPosition(const QSize& client, const QSize& icon) {
  return {(client.width() - icon.width() + 1) / 2, (client.height() - icon.height() + 1) / 2};
}
