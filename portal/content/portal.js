// Shared page behaviour: the client identifier from the hosting browser, favourites links
// and forms that need it, and buttons that open a new window.
(function () {
    'use strict';

    // Only the Quorvan browser gives pages getClientId; elsewhere it is missing.
    function readClientId() {
        try {
            var external = window.external;
            if (external && typeof external.getClientId !== 'undefined') {
                var id = external.getClientId();
                return { available: true, id: id === null || id === undefined ? '' : String(id) };
            }
        } catch (e) {
            return { available: false, id: '', error: String(e) };
        }
        return { available: false, id: '' };
    }

    function each(selector, action) {
        var nodes = document.querySelectorAll(selector);
        for (var i = 0; i < nodes.length; i++) {
            action(nodes[i]);
        }
    }

    var client = readClientId();
    var badge = document.getElementById('client-id');
    if (badge) {
        if (!client.available) {
            badge.textContent = '未检测到客户端标识：window.external.getClientId 不可用';
            badge.className += ' missing';
        } else if (client.id === '') {
            badge.textContent = '客户端标识为空';
            badge.className += ' missing';
        } else {
            badge.textContent = '客户端标识：' + client.id;
            badge.className += ' present';
        }
        badge.setAttribute('data-client-id-state', client.available ? 'present' : 'missing');
    }

    if (client.id !== '') {
        each('[data-favorites-link]', function (link) {
            link.href = '/index.php?r=favorite/list&clientId=' + encodeURIComponent(client.id);
        });
        each('input[data-client-id]', function (input) {
            if (!input.value) {
                input.value = client.id;
            }
        });
    }

    each('form[data-needs-client]', function (form) {
        form.addEventListener('submit', function (event) {
            var field = form.querySelector('input[name=clientId]');
            if (!field || !field.value) {
                event.preventDefault();
                window.alert('未获得客户端标识，无法修改收藏。请在 Quorvan 浏览器中打开本页。');
            }
        });
    });

    each('[data-open-window]', function (button) {
        button.addEventListener('click', function () {
            window.open(button.getAttribute('data-open-window'), '_blank');
        });
    });
})();
