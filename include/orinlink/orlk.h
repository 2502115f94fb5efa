// orinlink: exchange values with a spreadsheet on this machine over UDP, and load XV3 models.
//
// A program calls ORLKInit once, then the ORLK... functions below; they forward to the single
// session object `theSession`. Every member of ORLK is exported too, for programs that want them.
#ifndef ORINLINK_ORLK_H
#define ORINLINK_ORLK_H

#ifndef __cplusplus
#error "orinlink's headers are C++ (classes, std::string): compile this file as C++"
#endif

#include <string>

#include "model.h"
#include "win32.h"

// ORLK_API, what the library exports, comes with model.h.

// Winsock posts this message to the hooked window for events on the session socket.
#define WM_ORLK_SOCKET (WM_USER + 2)

class ORLK_API ORLK {
public:
    WSADATA wsaData;
    SOCKET sock;
    sockaddr_in myAddr;
    sockaddr_in yourAddr;
    int port;
    bool portValid;
    int messageMode;
    std::string baseDirectory;
    std::string lastResult;
    bool linkReady;
    HWND hWnd;
    LONG_PTR prevWndProc;  // as GetWindowLongPtrA(hWnd, GWLP_WNDPROC) gave it
    bool serverStarted;
    bool responseArrived;
    char requestCell[8];

    static const int DEFAULT_MY_PORT;    // 4999
    static const int DEFAULT_YOUR_PORT;  // 5000
    static const int MESSAGE_ON;         // 1
    static const int MESSAGE_OFF;        // 0

    ORLK();
    ~ORLK();
    ORLK(const ORLK&) = delete;
    ORLK& operator=(const ORLK&) = delete;

    // Start-up and settings.
    void Init(char* directory);
    bool OLKWSAStartup();
    bool OLKWSASocket();
    void OLKWSAConfigureSocket();
    bool OLKWSABind();
    void OLKWSABlocking();
    void OLKWSAConfigureDest();
    bool OLKWSAAsyncSelect();
    void Clean();
    bool OLKResponse();
    bool port_check();
    void setPort(int value);
    int getPort();
    void setMessageMode(int mode);
    int getMessageMode();

    // Console.
    void Message(std::string text);
    void Welcome(std::string version, std::string holder, std::string contact);
    void Error(std::string text);

    // Keys and value texts.
    std::string OLKGetSendKey(int number);
    std::string OLKGetRequestKey();
    std::string OLKGetInputKey(std::string cell);
    std::string toString(int value);
    std::string toString(double value);

    // Sending, cell input, requests.
    bool OLKSend(int number, int value);
    bool OLKSend(int number, double value);
    bool OLKSend(int number, char* value);
    void OLKInput(int value, char* cell);
    void OLKInput(double value, char* cell);
    void OLKInput(char* value, char* cell);
    void OLKRequest(char* cell);
    std::string OLKGetLastResult();
    // Asks for a cell and waits for the answer: see ORLKAsk below. Works on the single session
    // made by ORLKInit; on any other ORLK it gives false.
    bool OLKAsk(char* cell, char* result, int size, int timeoutMs);

    // Model files and keyword scanning.
    _tagModel* OLKReadXV3(char* name);
    int AfterKeyword(char* text, int start, char* keyword);
    // Gives a new 50-byte buffer made with new char[50], never null: the caller releases it with
    // delete[]. A value longer than 49 bytes is cut to its first 49.
    char* BetweenKeywords(char* text, int start, char* open, char* close);
    void del(std::string path);
    std::string ungzip(char* path);

    // Model building and lookup.
    _tagModel* OLAddModel(const char* name);
    _tagShell* OLAddShell(_tagModel* model);
    _tagPoint* OLAddPoint(_tagShell* shell, double x, double y, double z);
    _tagUV* OLAddUV(_tagShell* shell, double u, double v);
    _tagFaces* OLAddFaces(_tagShell* shell);
    _tagFace* OLAddFace(_tagFaces* faceGroup);
    _tagEdge* OLAddEdge(_tagFace* face, _tagPoint* point, _tagUV* uv);
    _tagFace* OLAddFaceEdge(_tagFaces* faceGroup, char* line);
    void OLAddMate(_tagShell* shell);
    _tagPoint* OLSearchPoint(_tagShell* shell, int index);
    _tagUV* OLSearchUV(_tagShell* shell, int index);
    void OLSearchMate(_tagShell* shell, _tagEdge* edge);
    _tagMaterial* OLSearchMaterial(_tagModel* model, char* line);
    _tagTexture* OLSearchTexture(_tagModel* model, char* line);

    // Materials, textures and rounding weights.
    _tagMaterial* OLAddMaterial(_tagModel* model, char* line);
    _tagTexture* OLAddTexture(_tagModel* model, char* line);
    _tagRGB* OLAddRGB(double r, double g, double b);
    void OLSetEdgeRoundingUp(_tagShell* shell, char* line);
    void OLSetPointRoundingUp(_tagShell* shell, char* line);

    // Normals.
    _tagPoint* OLNormal(_tagFace* face);
    void OLModelNormal(_tagModel* model);
    void OLModelVertexNormal(_tagModel* model);

    // Releases a model with every record and normal it owns and unlinks it from the chain of
    // loaded models. The library never calls it on its own.
    void OLFreeModel(_tagModel* model);
};

// The single session made by ORLKInit; null before it.
extern ORLK_API ORLK* theSession;
// The handler registered with ORLKResponse: the received text, then the requested cell.
extern ORLK_API void (*responseHandler)(char*, char*);
// The buffer that Cell fills and returns: at most 7 bytes of name and a NUL.
extern ORLK_API char cellBuffer[8];
// The model that the reader created last; OLAddModel links each new model to it.
extern ORLK_API _tagModel* currentModel;
// The number that the next texture of a loaded model receives.
extern ORLK_API int nextTextureNumber;

// Exported functions. Before ORLKInit, and with null text pointers, they do nothing and give
// false or null; ORLKResponse and Cell need no session.
ORLK_API void ORLKInit(char* directory);
ORLK_API void ORLKServer();
ORLK_API void ORLKResponse(void (*handler)(char*, char*));
ORLK_API _tagModel* ORLKReadXV3(char* name);
ORLK_API void ORLKFreeModel(_tagModel* model);
ORLK_API void ORLKRequest(char* cell);

// Asks for `cell` and waits for the answer, dispatching the calling thread's messages meanwhile.
//
// The request goes out as ORLKRequest sends it (the same datagram, the same confirmation in
// message mode 1, requestCell set and responseArrived lowered). The call then dispatches every
// message of the thread as usual, so a windowed program keeps painting, and sleeps between them,
// until a reply is delivered or `timeoutMs` milliseconds have passed since the call (negative:
// no limit). A reply is delivered as any reply is: the "buf=" line, lastResult, responseArrived
// and the handler of ORLKResponse, with requestCell naming this cell.
//
// Gives true on a reply, with at most size - 1 bytes of it and a NUL in `result` (a reply holds
// at most 1023 bytes: 1024 bytes always take it whole). Gives false, with `result` the empty
// text, after the time-out, when WM_QUIT arrives during the wait (it is posted again, so the
// program's own loop still ends), before ORLKInit, for a null `cell`, a null `result` or a size
// below 1 (nothing is sent then), and when called from a window procedure or handler while
// another ask waits.
//
// Replies need a window of the calling thread. When ORLKServer hooked one that still exists, it
// is used; otherwise the first ask starts the receive path on a hidden message-only window of
// the library's own, so a console program needs no window at all; a later ORLKServer then
// changes nothing, and replies keep arriving there whenever the thread dispatches messages. Call
// it on the thread that called ORLKServer (if any): replies are delivered only while that thread
// dispatches messages.
//
// What a program can rely on: before sending, the ask delivers whatever already waits on the
// socket, such as the answer to an earlier ask that gave up too soon; that text goes to the
// handler with the earlier ask's cell, and is never this ask's result. What it cannot rely on:
// a datagram carries no key tying it to its request, so a late answer that arrives after the new
// request went out, or any other datagram to port 4999, is taken as this ask's answer. A program
// that asks again after a time-out and must be sure of the cell should ask with a time-out well
// above the spreadsheet side's answering time, or compare the answer with what it expects.
ORLK_API bool ORLKAsk(char* cell, char* result, int size, int timeoutMs);
ORLK_API bool ORLKSend(int number, int value);
ORLK_API bool ORLKSend(int number, double value);
ORLK_API bool ORLKSend(int number, char* value);
ORLK_API void ORLKInput(int value, char* cell);
ORLK_API void ORLKInput(double value, char* cell);
ORLK_API void ORLKInput(char* value, char* cell);
ORLK_API void ORLKGetLastResult(char* buffer);
ORLK_API char* Cell(char* column, int row);

#endif  // ORINLINK_ORLK_H
