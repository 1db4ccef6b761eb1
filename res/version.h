/* The one place that names the program and its version: the code, the version record and the
   setup program all read it. */
#ifndef MIREL_VERSION_H
#define MIREL_VERSION_H

#define MIREL_VERSION_NUMBERS 0, 0, 0, 1
#define MIREL_VERSION_TEXT "0.00.0001"
#define MIREL_PRODUCT_NAME "Mirel お気に入り登録"
#define MIREL_COMPANY_NAME "Mirel 開発チーム"
#define MIREL_DESCRIPTION "フォルダーをエクスプローラのお気に入りに追加"
#define MIREL_INTERNAL_NAME "Mirel"
#define MIREL_FILE_NAME "Mirel.exe"
#define MIREL_COPYRIGHT "Copyright (C) 2026 Mirel 開発チーム"

#endif
