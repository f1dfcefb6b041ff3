// Test helper: the text packages of a small plain MODFLOW model.
#pragma once

// The basic package of a 2-layer, 3-row, 2-column model with two stress periods; its unit list
// would name unit 11 for the flow package.
inline const char* const kBas =
    "heading one\r\n"
    "heading two\r\n"
    "         2         3         2         2         4\r\n"
    " 11 12  0  0  0  0  0  0 19  0  0 22\r\n"
    "         0         0     IAPART,ISTRT\r\n"
    "         1         1(2I3)                       3    IBOUND-1\r\n"
    " -1  1\r\n"
    "  3  0\r\n"
    "  1  1 \r\n"
    "         0         1                                 IBOUND-2\r\n"
    "    999.99\r\n"
    "         0        0.                                 HEAD-1\r\n"
    "         0        0.                                 HEAD-2\r\n"
    "       10.         5       1.2     PERLEN,NSTP,TSMULT\r\n"
    "       20.         3        1.\r\n";

// Its flow package, with a MODFLOW-88 first line of two fields and two-digit layer types (a
// type 1 layer over a type 3 layer).
inline const char* const kBcf =
    "         1         0\r\n"
    "11 13\r\n"
    "         0        1.                                  TRPY\r\n"
    "        11         1(2F4.0)                           DELR\r\n"
    "  1.  2.\r\n"
    "        11         1(3F4.0)                           DELC\r\n"
    "  1.  2.  3.\r\n"
    "         0        5.                                  HY-1\r\n"
    "         0       10.                                  BOT-1\r\n"
    "         0        .1                                  VCONT-1\r\n"
    "         0        5.                                  HY-2\r\n"
    "         0        0.                                  BOT-2\r\n"
    "         0       50.                                  TOP-2\r\n";

