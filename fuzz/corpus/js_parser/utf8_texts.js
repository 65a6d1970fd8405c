var s = 'Ã©ÿ\nþ', t = `ÿ\x41þ${a}Ã¤
`, r = /ÃŸÿ/g;
// â€¨ comment ÿ
/* ðŸ˜€ í € */ Ã©a = 'ï¿½'; \u0078Ã© = "use strict";
class C { #Ã¼ = 1; m() { return this.#Ã¼; } }
