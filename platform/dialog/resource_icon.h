#pragma once

#include <QIcon>

// The icon resource `id`: the Qt resource ":/icons/<id>.ico" with all its
// images. Null when the application has no such icon.
QIcon LoadIconResource(int id);
