// The GUI tests' precompiled header: the test framework's, the standard and Qt's headers.
#include "TestPch.h"

#include <QtCore>
#include <QtGui>
#include <QtTest>
#include <QtWidgets>
